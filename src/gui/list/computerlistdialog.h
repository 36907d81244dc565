#pragma once

#include "core/list/computerentry.h"

#include <QDialog>
#include <QSet>

class NetworkWatcher;
class ProfileStore;
class QPushButton;
class QTableWidget;
class StoreWatcher;

/// "编辑电脑列表": the stored computer list as a three-column report. The rows are the working
/// copy; Add, Edit, Delete and Import change them, Export writes them to a file, OK writes them
/// back to the store, and Cancel, Esc or the close box drop them. "从网络添加..." scans the local
/// networks and adds a device found there.
class CComputerListDialog final : public QDialog
{
    Q_OBJECT
public:
    /// Without a watcher, a scan finds no network (tests never reach the real one by chance).
    explicit CComputerListDialog(ProfileStore& store, QWidget* parent = nullptr);
    CComputerListDialog(ProfileStore& store, NetworkWatcher& watcher, QWidget* parent = nullptr);
    ~CComputerListDialog() override;
    Q_DISABLE_COPY_MOVE(CComputerListDialog)

    /// Appends a row when item is negative, else overwrites row item, options included; the row's
    /// index.
    int setComputerItem(int item, const QString& name, const QString& mac, const QString& sn,
                        const DeliveryOptions& options = {});
    /// True when some row has exactly this name: the entry dialog asks it in add mode.
    bool computerNameExists(const QString& name) const;

public slots:
    void onAdd();
    void onAddFromNetwork();
    void onEdit();
    void onDelete();
    void onImport();
    void onExport();
    void onOK();

private:
    void onInitDialog();
    void initListColumns();
    void loadComputerList();
    /// False when the store could not be written.
    bool saveComputerList();
    void updateButtonStates();

    /// Appends the entries as rows in one step, which keeps long lists quick.
    void appendRows(const ComputerList& entries);
    QString cellText(int item, int column) const;
    ComputerEntry entryAt(int item) const;
    QSet<QString> listedNames() const;
    /// -1 when no row is selected.
    int selectedRow() const;
    /// Selects the row, scrolls it fully into view and gives the list the focus.
    void chooseRow(int item);

    /// Appends a row from a filled-in entry dialog in add mode and chooses it.
    void addThroughEntryDialog(const QString& name, const QString& mac);

    ProfileStore& m_store;
    NetworkWatcher& m_watcher;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QTableWidget* m_listComputer = nullptr;
    /// The stored list as the editor found it, to notice another program's save.
    ComputerList m_listAtOpen;
    StoreWatcher* m_storeWatcher = nullptr;
};
