#pragma once

class QWidget;

// Qt's widget dialogs, where the program shows them: the file dialog stands in where the desktop
// has no file dialog of its own.
namespace WidgetDialogs {

// Closes the completion lists of the dialog's text fields and keeps them closed while the
// dialog is hidden. A file dialog's completion opens late, once its folder is read: after a path
// typed fast and Enter, that can be after the dialog closed, and the list then stays on screen
// over the next window and takes its next click. openCompletions gives the fields their lists
// back.
void closeCompletions(QWidget *dialog);
void openCompletions(QWidget *dialog);
// Does both for every dialog of the application, as it hides and as it shows again. Needs the
// QApplication.
void install();

} // namespace WidgetDialogs
