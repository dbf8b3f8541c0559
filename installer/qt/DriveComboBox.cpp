// DriveComboBox.cpp -- the Qt drive selector over the mounted file systems.
#include "installer/qt/DriveComboBox.h"

#include <QStorageInfo>

namespace ks {

// The list is filled before the connection exists, and Refresh blocks signals anyway, so
// construction emits no DriveChanged; after that, each index change is forwarded as the chosen
// item's data, its root path.
TDriveComboBox::TDriveComboBox(QWidget* Parent) : QComboBox(Parent) {
    Refresh();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit DriveChanged(Drive()); });
}

void TDriveComboBox::Refresh() {
    // Blocking keeps clear() and the refill from reporting passing selections, and restoring Keep
    // emits nothing either; DriveChanged comes only from later user or SetDrive changes.
    const QSignalBlocker Block(this);
    const QString Keep = Drive();
    clear();
    // "/" always comes first, so it becomes current after clear(); the filter below skips it so it
    // is not listed twice.
    addItem(QStringLiteral("/"), QStringLiteral("/"));
    for (const QStorageInfo& V : QStorageInfo::mountedVolumes()) {
        const QString Root = V.rootPath();
        const QByteArray Type = V.fileSystemType();
        if (Root == QLatin1String("/") || !V.isValid() || !V.isReady() || Type == "tmpfs" ||
            Type == "overlay" || Root.startsWith(QLatin1String("/proc")) ||
            Root.startsWith(QLatin1String("/sys")) || Root.startsWith(QLatin1String("/dev")) ||
            Root.startsWith(QLatin1String("/run")))
            continue;
        // A root mounted more than once is listed only once.
        if (findData(Root) < 0)
            addItem(Root, Root);
    }
    // Keep is empty on the first call.
    if (!Keep.isEmpty() && findData(Keep) >= 0)
        setCurrentIndex(findData(Keep));
}

QString TDriveComboBox::Drive() const {
    return currentData().toString();
}

void TDriveComboBox::SetDrive(const QString& Root) {
    int I = findData(Root);
    if (I < 0) {
        addItem(Root, Root);
        I = count() - 1;
    }
    // setCurrentIndex on the current index emits nothing, so the signal is sent by hand and every
    // SetDrive call reaches the listeners.
    if (I == currentIndex())
        emit DriveChanged(Root);
    else
        setCurrentIndex(I);
}

} // namespace ks
