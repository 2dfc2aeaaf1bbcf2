/*
 * Keeps the settings of one layout as QML properties and declares the computation that turns them
 * into positions and sizes. A layout pass fetches a GeometryInput from geometryInput and passes it
 * to geometry, which needs no instance. Sizes, limits and the margins of single sides are
 * optionals, so that being unset differs from every number; their getters report a fallback
 * instead. The unit works in both directions: it supplies dp, and as a friend it writes the frame
 * size.
 */
#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;
class XUISpecAttached;
class XUnit;
Q_MOC_INCLUDE("xunit.h")
Q_MOC_INCLUDE("xuispecattached.h")

// The layout policy, sizes, limits and margins of an XUISpecLayout, in virtual units (a
// design space of virtualWidth by virtualHeight shown scaled into the layout's frame).
// Attached to any item it tells the nearest layout's spec and the scale factors.
class XUISpec : public QObject
{
    Q_OBJECT
    Q_PROPERTY(XUnit *unit READ unit CONSTANT FINAL)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(int policy READ policy WRITE setPolicy NOTIFY policyChanged FINAL)
    Q_PROPERTY(double virtualWidth READ virtualWidth WRITE setVirtualWidth NOTIFY
                   virtualWidthChanged FINAL)
    Q_PROPERTY(double virtualHeight READ virtualHeight WRITE setVirtualHeight NOTIFY
                   virtualHeightChanged FINAL)
    Q_PROPERTY(double width READ width WRITE setWidth RESET resetWidth NOTIFY widthChanged FINAL)
    Q_PROPERTY(
        double height READ height WRITE setHeight RESET resetHeight NOTIFY heightChanged FINAL)
    Q_PROPERTY(double minimumWidth READ minimumWidth WRITE setMinimumWidth RESET resetMinimumWidth
                   NOTIFY minimumWidthChanged FINAL)
    Q_PROPERTY(double minimumHeight READ minimumHeight WRITE setMinimumHeight RESET
                   resetMinimumHeight NOTIFY minimumHeightChanged FINAL)
    Q_PROPERTY(double maximumWidth READ maximumWidth WRITE setMaximumWidth RESET resetMaximumWidth
                   NOTIFY maximumWidthChanged FINAL)
    Q_PROPERTY(double maximumHeight READ maximumHeight WRITE setMaximumHeight RESET
                   resetMaximumHeight NOTIFY maximumHeightChanged FINAL)
    Q_PROPERTY(
        double margins READ margins WRITE setMargins RESET resetMargins NOTIFY marginsChanged FINAL)
    Q_PROPERTY(double leftMargin READ leftMargin WRITE setLeftMargin RESET resetLeftMargin NOTIFY
                   leftMarginChanged FINAL)
    Q_PROPERTY(double topMargin READ topMargin WRITE setTopMargin RESET resetTopMargin NOTIFY
                   topMarginChanged FINAL)
    Q_PROPERTY(double rightMargin READ rightMargin WRITE setRightMargin RESET resetRightMargin
                   NOTIFY rightMarginChanged FINAL)
    Q_PROPERTY(double bottomMargin READ bottomMargin WRITE setBottomMargin RESET resetBottomMargin
                   NOTIFY bottomMarginChanged FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("XUISpec is made by its XUISpecLayout.")
    QML_ATTACHED(XUISpecAttached)

public:
    // Bit flags combined into one int. A value made of several bits must be tested as (policy &
    // value) == value, because policy & FillWidth is already nonzero for AlignLeft alone.
    enum Policy {
        AlignNone = 0,
        AlignLeft = 1,
        AlignRight = 2,
        // AlignLeft and AlignRight together, 1 + 2; a filled direction is placed as if centred.
        FillWidth = 3,
        AlignHCenter = 4,
        AlignTop = 32,
        AlignBottom = 64,
        FillHeight = 96,
        // FillWidth and FillHeight, 3 + 96.
        FillSize = 99,
        AlignVCenter = 128,
        AlignCenter = 132,
        // Not read by geometry.
        FollowParent = 256,
        // Beats FillWidth for the length but leaves the placement alone: both together, 515, give
        // a layout as wide as its children, centred.
        FollowContentWidth = 512,
        FollowContentHeight = 1024,
        FollowContentSize = 1536,
        // Makes the margins give way once the layout exceeds the frame less its margins, not only
        // once it exceeds the whole frame.
        FollowMargins = 2048,
        // This bit and those after it play no part in geometry.
        MovableX = 4096,
        MovableY = 8192,
        Movable = 12288,
        ClearInset = 16384,
        ClearPadding = 32768,
        ClearSpace = 49152,
    };
    Q_ENUM(Policy)

    // What a layout pass works from, in the units the fields name.
    struct GeometryInput
    {
        // The defaults of policy and frame match those of a new spec, so a default input describes
        // an untouched layout.
        int policy = AlignCenter | FollowContentSize;
        // Frame units.
        QSizeF frame{1920, 1080};
        // Virtual units per frame unit: 1920 virtual units shown across 960 need 2. It must be
        // finite and above 0, or the result is invalid.
        double dp = 1;
        // Lengths and limits are in virtual units; an empty one has no effect.
        std::optional<double> width;
        std::optional<double> height;
        std::optional<double> minimumWidth;
        std::optional<double> minimumHeight;
        std::optional<double> maximumWidth;
        std::optional<double> maximumHeight;
        // Per side, virtual units.
        QMarginsF margins;
        // The bounding rectangle of the content's children, virtual units.
        QSizeF contentChildren;
    };
    struct Geometry
    {
        // False only when dp was refused; the other fields then hold defaults that describe no
        // layout.
        bool valid = false;
        // The layout in the frame, frame units.
        QRectF layout;
        // The content item: size in virtual units, position in the layout, scale.
        QSizeF contentSize;
        // Often negative, because it places the content at its unscaled size, which is larger than
        // the layout when dp is above 1.
        QPointF contentPosition;
        // Equals 1 / dp, the same for both directions.
        double contentScale = 1;
    };
    static Geometry geometry(const GeometryInput &input);

    explicit XUISpec(QQuickItem *owner);
    ~XUISpec() override;

    // The QML engine looks for this function by name because of QML_ATTACHED.
    static XUISpecAttached *qmlAttachedProperties(QObject *object);

    QQuickItem *owner() const { return m_owner; }
    XUnit *unit() const { return m_unit; }
    bool active() const { return m_active; }
    void setActive(bool active);
    int policy() const { return m_policy; }
    void setPolicy(int policy);
    double virtualWidth() const { return m_virtualWidth; }
    void setVirtualWidth(double width);
    double virtualHeight() const { return m_virtualHeight; }
    void setVirtualHeight(double height);
    double frameWidth() const { return m_frameWidth; }
    double frameHeight() const { return m_frameHeight; }

    // Gives 0 both for an unset width and for a width set to 0; only the optional tells them
    // apart.
    double width() const { return m_width.value_or(0); }
    void setWidth(double width);
    void resetWidth();
    double height() const { return m_height.value_or(0); }
    void setHeight(double height);
    void resetHeight();
    // Reports -1 while there is no limit; the -1 is not used in the computation.
    double minimumWidth() const { return m_minimumWidth.value_or(-1); }
    void setMinimumWidth(double width);
    void resetMinimumWidth();
    double minimumHeight() const { return m_minimumHeight.value_or(-1); }
    void setMinimumHeight(double height);
    void resetMinimumHeight();
    double maximumWidth() const { return m_maximumWidth.value_or(-1); }
    void setMaximumWidth(double width);
    void resetMaximumWidth();
    double maximumHeight() const { return m_maximumHeight.value_or(-1); }
    void setMaximumHeight(double height);
    void resetMaximumHeight();
    double margins() const { return m_margins; }
    void setMargins(double margins);
    // The common margin has no unset state, so resetting it means setting 0, with the same signals
    // as any other change.
    void resetMargins() { setMargins(0); }
    // The side's own margin if set, otherwise the common one.
    double leftMargin() const { return m_leftMargin.value_or(m_margins); }
    void setLeftMargin(double margin);
    void resetLeftMargin();
    double topMargin() const { return m_topMargin.value_or(m_margins); }
    void setTopMargin(double margin);
    void resetTopMargin();
    double rightMargin() const { return m_rightMargin.value_or(m_margins); }
    void setRightMargin(double margin);
    void resetRightMargin();
    double bottomMargin() const { return m_bottomMargin.value_or(m_margins); }
    void setBottomMargin(double margin);
    void resetBottomMargin();

    // The input of a layout pass from this spec, its frame and its unit.
    GeometryInput geometryInput(const QSizeF &contentChildren) const;

signals:
    void policyChanged();
    void activeChanged();
    void virtualWidthChanged();
    void virtualHeightChanged();
    void frameWidthChanged();
    void frameHeightChanged();
    void widthChanged();
    void heightChanged();
    void minimumWidthChanged();
    void minimumHeightChanged();
    void maximumWidthChanged();
    void maximumHeightChanged();
    void marginsChanged();
    // The side signals also follow a change of margins while that side has no margin of its own,
    // since the getter's result changes then too.
    void leftMarginChanged();
    void topMarginChanged();
    void rightMarginChanged();
    void bottomMarginChanged();

private:
    // Gives the unit access to the private frame setters.
    friend class XUnit;
    // Set by the unit; true when it changed.
    bool setFrameWidth(double width);
    bool setFrameHeight(double height);
    void polishOwner();
    // Stores a real change of an optional and tells; false when nothing changed.
    bool store(std::optional<double> &field, double value, void (XUISpec::*signal)());
    // Empties the optional and tells; false when it was not set.
    bool unset(std::optional<double> &field, void (XUISpec::*signal)());

    // A plain pointer to the item that is also the QObject parent.
    QQuickItem *m_owner;
    // Created before the members declared below it are initialised, so the XUnit constructor must
    // not read the policy, sizes or margins through the spec it receives.
    XUnit *m_unit;
    int m_policy = AlignCenter | FollowContentSize;
    bool m_active = true;
    double m_virtualWidth = 1920;
    double m_virtualHeight = 1080;
    // Starts equal to the virtual size, a scale of 1 until the unit writes another frame.
    double m_frameWidth = 1920;
    double m_frameHeight = 1080;
    std::optional<double> m_width;
    std::optional<double> m_height;
    std::optional<double> m_minimumWidth;
    std::optional<double> m_minimumHeight;
    std::optional<double> m_maximumWidth;
    std::optional<double> m_maximumHeight;
    double m_margins = 0;
    // Empty means that the side follows m_margins, so a side set to the same number stops
    // following.
    std::optional<double> m_leftMargin;
    std::optional<double> m_topMargin;
    std::optional<double> m_rightMargin;
    std::optional<double> m_bottomMargin;
};
