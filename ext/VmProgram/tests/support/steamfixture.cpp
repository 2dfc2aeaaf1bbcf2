/*
 * Copies the Steam test data file by file into a folder of the test's choice, rewriting the place
 * marker on the way and stopping at the first file that cannot be written.
 */
#include "steamfixture.h"

#include <testfiles.h>
#include <testpaths.h>

#include <QDirIterator>

namespace SteamFixture {

bool copy(const QString &root, const QStringList &executables)
{
    const QString from = TestPaths::data() + QStringLiteral("/steam");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The +1 drops the slash too: a file a/b.vdf below the data folder gives a/b.vdf, the form
        // executables uses.
        const QString relative = file.mid(from.size() + 1);
        QByteArray data = TestFiles::read(file);
        data.replace("@ROOT@", root.toUtf8());
        if (!TestFiles::write(root + QLatin1Char('/') + relative, data,
                              executables.contains(relative) ? TestFiles::kExecutable
                                                             : QFileDevice::Permissions()))
            return false;
    }
    return true;
}

} // namespace SteamFixture
