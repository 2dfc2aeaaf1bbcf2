#include "widgetstyle.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleOption>

namespace {

// MccsStyle's colours, and those the interface's windows draw with.
const QColor kPopupBackground(0x23, 0x23, 0x26); // popupBgColor
const QColor kButton(0x2e, 0x2e, 0x31);          // buttonColor
const QColor kDarkest(0x0d, 0x0f, 0x12);         // buttonHoverColor, the panels' background
const QColor kRed(0xff, 0x0d, 0x58);             // colorRed
const QColor kBody(0x3c, 0x3c, 0x3c);            // the settings window's body
const QColor kLine(0x60, 0x60, 0x60);            // separator lines, text field borders
const QColor kPlaceholder(0x59, 0x59, 0x59);     // a text field's placeholder
const QColor kDisabledText(0x5c, 0x5c, 0x5d);    // a disabled check box's text

// Unicode's isolates: a run of text laid out in a direction of its own, left to right (LRI) or
// that of its first letter (FSI), up to PDI.
constexpr QChar kLeftToRightIsolate(0x2066);
constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopIsolate(0x2069);

// The style the widgets draw with: the platform's, but dialog buttons carry their text only, as
// the interface's own buttons do (an icon beside the text crowds a translated label), and texts
// that mix Latin or digits into a right-to-left line keep their parts in order: a file type's
// pattern ("(*.mccs)") and a path read left to right, and an item of a list ("7.04 KiB", a file
// name) takes the direction of its first letter.
class ProgramStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ComboBoxLabel) {
            if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
                QStyleOptionComboBox copy(*combo);
                copy.currentText = isolated(copy.currentText);
                QProxyStyle::drawControl(element, &copy, painter, widget);
                return;
            }
        } else if (element == CE_MenuItem && qobject_cast<const QComboBox *>(widget)) {
            // A combo box's list, where the style draws it as a menu.
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
                QStyleOptionMenuItem copy(*item);
                copy.text = isolated(copy.text);
                QProxyStyle::drawControl(element, &copy, painter, widget);
                return;
            }
        } else if (element == CE_ItemViewItem) {
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
                item && !item->text.isEmpty()) {
                QStyleOptionViewItem copy(*item);
                copy.text = kFirstStrongIsolate + copy.text + kPopIsolate;
                QProxyStyle::drawControl(element, &copy, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // A path, or a name with its pattern at the end ("MCCS files (*.mccs)"), with the left-to-right
    // parts in isolates.
    static QString isolated(const QString &text)
    {
        if (text.startsWith(QLatin1Char('/')))
            return kLeftToRightIsolate + text + kPopIsolate;
        static const QRegularExpression pattern(QStringLiteral("\\([^()]*\\)$"));
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            return text;
        return text.left(match.capturedStart()) + kLeftToRightIsolate + match.captured() +
               kPopIsolate;
    }
};

} // namespace

QPalette WidgetStyle::palette()
{
    QPalette p;
    p.setColor(QPalette::Window, kPopupBackground);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, kDarkest);
    p.setColor(QPalette::AlternateBase, kPopupBackground);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, kPlaceholder);
    p.setColor(QPalette::Button, kButton);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, kRed);
    p.setColor(QPalette::Highlight, kRed);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, kRed);
    p.setColor(QPalette::LinkVisited, kRed);
    p.setColor(QPalette::ToolTipBase, kPopupBackground);
    p.setColor(QPalette::ToolTipText, Qt::white);
    // The shades a style draws frames and bevels with.
    p.setColor(QPalette::Light, kBody);
    p.setColor(QPalette::Midlight, kBody);
    p.setColor(QPalette::Mid, kLine);
    p.setColor(QPalette::Dark, kDarkest);
    p.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kDisabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, kLine);
    return p;
}

void WidgetStyle::apply()
{
    // The application owns its style.
    QApplication::setStyle(new ProgramStyle);
    QApplication::setPalette(palette(), "QWidget");
}
