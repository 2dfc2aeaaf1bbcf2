#include "widgetdialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>

namespace {

// Watches the application's dialogs show and hide.
class DialogWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && qobject_cast<QDialog *>(widget)) {
                if (type == QEvent::Hide)
                    WidgetDialogs::closeCompletions(widget);
                else
                    WidgetDialogs::openCompletions(widget);
            }
        }
        return false;
    }
};

} // namespace

void WidgetDialogs::closeCompletions(QWidget *dialog)
{
    for (const QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
        QCompleter *completer = field->completer();
        if (!completer || !completer->widget())
            continue;
        completer->popup()->hide();
        // Without a widget the completer shows nothing when its model finishes reading. It must
        // not complete typing so: its field gets it back as the dialog shows, before any key can
        // reach the field.
        completer->setWidget(nullptr);
    }
}

void WidgetDialogs::openCompletions(QWidget *dialog)
{
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
        if (QCompleter *completer = field->completer(); completer && !completer->widget())
            completer->setWidget(field);
    }
}

void WidgetDialogs::install()
{
    qApp->installEventFilter(new DialogWatcher(qApp));
}
