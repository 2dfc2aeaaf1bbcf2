#pragma once

#include <QString>

// %NAME% replaced by the value of the environment variable NAME, as Windows expands the texts
// of shortcuts and metadata. The Windows folder variables (ProgramFiles, LOCALAPPDATA,
// USERPROFILE, windir, ...) name the os folders' Windows paths; other names are looked up in
// this process's environment, without regard to letter case. A name that is not defined
// stays as written, and the '%' that closed it may open the next one. A text without '%'
// comes back unchanged.
QString expandEnvironmentVariables(const QString &text);

// Whether a path names its place by itself: it starts at a root ('/' or '\') or a drive.
bool isAbsoluteProgramPath(const QString &path);

// The package manager's id of the user at the console (empty until found): looked up once
// per process by the first packaged-app load, read by launches for that user.
void findCurrentUserId();
QString currentUserId();
