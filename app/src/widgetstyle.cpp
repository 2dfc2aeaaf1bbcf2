#include "widgetstyle.h"

#include <QApplication>
#include <QColor>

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
    QApplication::setPalette(palette(), "QWidget");
}
