#include "widgetstyle.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QProxyStyle>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStyleOption>
#include <QtDebug>
#include <QtQml/qqml.h>
#include <QUrl>

#include <memory>

namespace {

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

QPalette WidgetStyle::palette(const QObject &mccsStyle)
{
    const auto color = [&mccsStyle](const char *name) {
        return mccsStyle.property(name).value<QColor>();
    };
    const QColor popupBackground = color("popupBgColor");
    const QColor button = color("buttonColor");
    const QColor darkest = color("panelBgColor");
    const QColor red = color("colorRed");
    const QColor body = color("settingsBodyColor");
    const QColor line = color("lineColor");
    const QColor placeholder = color("dimTextColor");
    const QColor disabledText = color("disabledTextColor");
    QPalette p;
    p.setColor(QPalette::Window, popupBackground);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, darkest);
    p.setColor(QPalette::AlternateBase, popupBackground);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, placeholder);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, red);
    p.setColor(QPalette::Highlight, red);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, red);
    p.setColor(QPalette::LinkVisited, red);
    p.setColor(QPalette::ToolTipBase, popupBackground);
    p.setColor(QPalette::ToolTipText, Qt::white);
    // The shades a style draws frames and bevels with.
    p.setColor(QPalette::Light, body);
    p.setColor(QPalette::Midlight, body);
    p.setColor(QPalette::Mid, line);
    p.setColor(QPalette::Dark, darkest);
    p.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, line);
    return p;
}

void WidgetStyle::apply()
{
    // The application owns its style.
    QApplication::setStyle(new ProgramStyle);
}

void WidgetStyle::applyPalette(QQmlEngine &engine)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The singleton as QML has it: the engine's own once it has imported the module (the main
    // window has); else through a file of its own that imports it.
    const int styleType = qmlTypeId("Mccs", 1, 0, "MccsStyle");
    if (const QObject *style =
            styleType >= 0 ? engine.singletonInstance<QObject *>(styleType) : nullptr) {
        QApplication::setPalette(palette(*style), "QWidget");
        return;
    }
    QQmlComponent probe(&engine);
    probe.setData(
        "import QtQml\nimport Mccs\nQtObject { readonly property QtObject style: MccsStyle }",
        QUrl(QStringLiteral("qrc:///qml/widgetstyle.qml")));
    const std::unique_ptr<QObject> holder(probe.create());
    const QObject *style = holder ? holder->property("style").value<QObject *>() : nullptr;
    if (!style) {
        qWarning().noquote() << "[FAIL] no MccsStyle: the widgets keep the platform's colours:"
                             << probe.errorString();
        return;
    }
    QApplication::setPalette(palette(*style), "QWidget");
}
