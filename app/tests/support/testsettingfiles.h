#pragma once

#include <QByteArray>

// Setting files (".mccs") as tests make them.
namespace TestSettingFiles {

// A file packed as the program packs one (qCompress, level 5) whose vcp_list holds count
// items, each the text item, after the JSON members given (such as R"("model":"KX271K",)"):
// for the bounds on a list's length.
inline QByteArray withList(const QByteArray &members, const QByteArray &item, qsizetype count)
{
    QByteArray list = QByteArray(item + ';').repeated(count);
    list.chop(1);
    return qCompress("{" + members + R"("vcp_list":")" + list + R"("})", 5);
}

} // namespace TestSettingFiles
