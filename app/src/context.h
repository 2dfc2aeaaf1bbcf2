#pragma once

#include <QString>

// The application's context.
class Context
{
public:
    // The folder of the setting files: "SettingFiles" in the application folder, without a
    // separator at the end. Neither created nor checked here.
    static QString settingFilesPath();
};
