#include "gui/app/orbeckdlg.h"

#include "core/net/networkwatcher.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/strings/stringtable.h"
#include "core/wake/macaddress.h"
#include "core/wake/wakenetwork.h"
#include "gui/app/aboutdlg.h"
#include "gui/app/iconplacement.h"
#include "gui/app/settingsdlg.h"
#include "gui/common/dialogparts.h"
#include "gui/common/messagebox.h"
#include "gui/list/computerlistdialog.h"

#include <functional>
#include <QAbstractItemModel>
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <thread>

namespace {

PacketSender& systemPacketSender()
{
    static SystemPacketSender sender;
    return sender;
}

HttpPoster& systemHttpPoster()
{
    static CurlHttpPoster poster;
    return poster;
}

NetworkWatcher& noNetworkWatcher()
{
    static NoNetworkWatcher watcher;
    return watcher;
}

int WholeSeconds(std::chrono::milliseconds duration)
{
    return static_cast<int>((duration.count() + 500) / 1000);
}

// Drops the user's clicks and keys while it lives. Holding them back instead would replay them
// once the wait ends: three impatient presses would become three more requests. A request to
// close a window is held back instead, and only noted: the press finishes and tells how it went
// before the window goes.
class InputDropper final : public QObject
{
public:
    InputDropper() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputDropper() override { QCoreApplication::instance()->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(InputDropper)

    bool closeRequested() const { return m_bCloseRequested; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close:
            // Only the window system's: the program's own close() calls go through.
            if (!event->spontaneous())
                return false;
            m_bCloseRequested = true;
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    bool m_bCloseRequested = false;
};

// Runs work on a thread of its own and waits for it in a local event loop: the window keeps
// painting but takes no input until the work is done, as if the work had run on the GUI thread.
// The thread is joined before the press goes on, so nothing the libraries keep per thread
// (OpenSSL's, inside libcurl) outlives it. True when the user asked to close a window meanwhile.
bool waitForWork(const std::function<void()>& work)
{
    const InputDropper dropper;
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return dropper.closeRequested();
}

} // namespace

COrbeckDlg::COrbeckDlg(ProfileStore& store, QWidget* parent)
    : COrbeckDlg(store, systemPacketSender(), systemHttpPoster(), parent)
{}

COrbeckDlg::COrbeckDlg(ProfileStore& store, NetworkWatcher& watcher, QWidget* parent)
    : COrbeckDlg(store, systemPacketSender(), systemHttpPoster(), watcher, parent)
{}

COrbeckDlg::COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
                       QWidget* parent)
    : COrbeckDlg(store, packetSender, httpPoster, noNetworkWatcher(), parent)
{}

COrbeckDlg::COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
                       NetworkWatcher& watcher, QWidget* parent)
    : QDialog(parent, DialogWindowFlags())
    , m_store(store)
    , m_watcher(watcher)
    , m_powerOn(packetSender, httpPoster)
    , m_icon(QStringLiteral(":/orbeck.png"))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(LoadString(StringId::TXT_MAIN_CAPTION));

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("bannerLabel"));
    banner->setPixmap(QPixmap(QStringLiteral(":/banner.png")));
    banner->setAlignment(Qt::AlignCenter);

    auto* comboLabel = new QLabel(LoadString(StringId::TXT_MAIN_COMPUTERS), this);
    m_comboComputer = new QComboBox(this);
    m_comboComputer->setObjectName(QStringLiteral("computerCombo"));
    m_comboComputer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_comboComputer->setMinimumContentsLength(12);
    comboLabel->setBuddy(m_comboComputer);

    m_btnPowerOn = MakeButton(StringId::TXT_MAIN_POWER_ON, QStringLiteral("powerOnButton"), this);
    m_btnPowerOn->setDefault(true);
    auto* editButton =
        MakeButton(StringId::TXT_MAIN_EDIT_LIST, QStringLiteral("editListButton"), this);
    auto* cancelButton =
        MakeButton(StringId::TXT_MAIN_CANCEL, QStringLiteral("cancelButton"), this);
    auto* learnMoreButton =
        MakeButton(StringId::TXT_MAIN_LEARN_MORE, QStringLiteral("learnMoreButton"), this);

    auto* statusCaption = new QLabel(LoadString(StringId::TXT_MAIN_STATUS), this);
    statusCaption->setObjectName(QStringLiteral("statusCaption"));
    m_labelStatus = new QLabel(OnlineStatusText(OnlineStatus::Unknown), this);
    m_labelStatus->setObjectName(QStringLiteral("statusLabel"));
    m_labelStatus->setTextFormat(Qt::PlainText);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(comboLabel);
    pickerRow->addWidget(m_comboComputer, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(statusCaption);
    statusRow->addWidget(m_labelStatus, 1);
    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* button : {m_btnPowerOn, editButton, cancelButton, learnMoreButton})
        buttonRow->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(pickerRow);
    layout->addLayout(statusRow);
    layout->addLayout(buttonRow);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // While the picker is empty, a line under it says where computers are added. It exists only
    // then, so that no hidden label takes part in the layout; whatever fills or empties the
    // picker, the line follows.
    const auto followPicker = [this, layout, pickerRow] {
        const bool bEmpty = m_comboComputer->count() == 0;
        if (bEmpty && !m_labelEmptyHint) {
            m_labelEmptyHint = new QLabel(LoadString(StringId::TXT_MAIN_EMPTY_LIST_HINT), this);
            m_labelEmptyHint->setObjectName(QStringLiteral("emptyListHint"));
            m_labelEmptyHint->setTextFormat(Qt::PlainText);
            layout->insertWidget(layout->indexOf(pickerRow) + 1, m_labelEmptyHint);
        } else if (!bEmpty && m_labelEmptyHint) {
            delete m_labelEmptyHint;
            m_labelEmptyHint = nullptr;
        }
    };
    QAbstractItemModel* pickerItems = m_comboComputer->model();
    connect(pickerItems, &QAbstractItemModel::rowsInserted, this, followPicker);
    connect(pickerItems, &QAbstractItemModel::rowsRemoved, this, followPicker);
    connect(pickerItems, &QAbstractItemModel::modelReset, this, followPicker);

    // The classic tab order: power on, cancel, the picker, edit, learn more.
    setTabOrder(m_btnPowerOn, cancelButton);
    setTabOrder(cancelButton, m_comboComputer);
    setTabOrder(m_comboComputer, editButton);
    setTabOrder(editButton, learnMoreButton);

    // Linux window managers keep their window menu to themselves: the settings and About live in
    // the context menu.
    auto* settingsAction = new QAction(LoadString(StringId::TXT_MAIN_SETTINGS), this);
    settingsAction->setObjectName(QStringLiteral("settingsAction"));
    addAction(settingsAction);
    auto* aboutAction = new QAction(LoadString(StringId::IDS_ABOUTBOX), this);
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    if (!aboutAction->text().isEmpty())
        addAction(aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(m_btnPowerOn, &QPushButton::clicked, this, &COrbeckDlg::OnPowerOn);
    connect(editButton, &QPushButton::clicked, this, &COrbeckDlg::OnEditList);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(learnMoreButton, &QPushButton::clicked, this, &COrbeckDlg::OnLearnMore);
    connect(m_comboComputer, &QComboBox::activated, this, &COrbeckDlg::OnComputerSelEndOk);
    connect(aboutAction, &QAction::triggered, this, &COrbeckDlg::OnAbout);
    connect(settingsAction, &QAction::triggered, this, &COrbeckDlg::OnSettings);

    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(kStatusInterval);
    connect(m_statusTimer, &QTimer::timeout, this, &COrbeckDlg::RefreshStatus);

    WatchStore();
    OnInitDialog();
    followPicker();
}

COrbeckDlg::~COrbeckDlg()
{
    m_job.Stop();
}

void COrbeckDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_statusTimer->isActive()) {
        m_statusTimer->start();
        RefreshStatus();
    }
}

void COrbeckDlg::hideEvent(QHideEvent* event)
{
    // Nothing watches the network for a window nobody sees.
    m_statusTimer->stop();
    m_job.Stop();
    QDialog::hideEvent(event);
}

void COrbeckDlg::SetStatusText(const QString& text)
{
    m_labelStatus->setText(text);
}

void COrbeckDlg::RefreshStatus()
{
    if (!isVisible() || m_job.IsRunning() || std::chrono::steady_clock::now() < m_holdOutcomeUntil)
        return;
    UpdateData();
    ComputerEntry entry;
    entry.name = m_strComputerName;
    if (entry.name.isEmpty() || !::LookupComputer(m_store, entry.name, entry.mac, entry.sn)) {
        SetStatusText(OnlineStatusText(OnlineStatus::Unknown));
        return;
    }
    m_job.Start([this, entry](std::stop_token stop) {
        const OnlineStatus status = m_watcher.Status(entry, stop);
        m_job.Finish([this, entry, status] {
            // A result for a computer no longer chosen is dropped; the next tick asks again.
            if (entry.name == m_strComputerName)
                SetStatusText(OnlineStatusText(status));
        });
    });
}

void COrbeckDlg::RestartStatus()
{
    m_job.Stop();
    m_holdOutcomeUntil = {};
    SetStatusText(OnlineStatusText(OnlineStatus::Unknown));
    RefreshStatus();
}

void COrbeckDlg::ShowPressOnLine(const PowerOnOutcome& outcome)
{
    const auto hold = [this] {
        m_holdOutcomeUntil = std::chrono::steady_clock::now() + kOutcomeHold;
    };
    switch (outcome.result) {
    case PowerOnResult::ExchangeFailed:
        m_job.Stop();
        hold();
        SetStatusText(LoadString(StringId::IDS_STATUS_NO_ANSWER));
        return;
    case PowerOnResult::ServiceOther:
        m_job.Stop();
        hold();
        SetStatusText(LoadString(StringId::IDS_STATUS_OTHER_ANSWER));
        return;
    case PowerOnResult::PacketsSent:
        break;
    default:
        return;
    }
    const std::optional<MacAddress> mac =
        ReadMacAddress(outcome.plan.entry.mac.toUtf8().toStdString());
    if (!mac)
        return;
    m_job.Stop();
    m_holdOutcomeUntil = {};
    SetStatusText(LoadString(StringId::IDS_STATUS_WAITING).arg(0));
    m_job.Start([this, mac = *mac](std::stop_token stop) {
        const WaitOutcome waited = m_watcher.WaitUntilOnline(
            mac, kWakeWait,
            [this](std::chrono::milliseconds elapsed) {
                m_job.Post([this, elapsed] {
                    SetStatusText(
                        LoadString(StringId::IDS_STATUS_WAITING).arg(WholeSeconds(elapsed)));
                });
            },
            stop);
        m_job.Finish([this, waited] {
            m_holdOutcomeUntil = std::chrono::steady_clock::now() + kOutcomeHold;
            switch (waited.result) {
            case WaitResult::Online:
                SetStatusText(
                    LoadString(StringId::IDS_STATUS_AWAKE).arg(WholeSeconds(waited.took)));
                break;
            case WaitResult::TimedOut:
                SetStatusText(
                    LoadString(StringId::IDS_STATUS_WAIT_TIMED_OUT)
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(kWakeWait).count()));
                break;
            case WaitResult::NoNetwork:
            case WaitResult::Cancelled:
                m_holdOutcomeUntil = {};
                SetStatusText(OnlineStatusText(OnlineStatus::Unknown));
                break;
            }
        });
    });
}

void COrbeckDlg::OnInitDialog()
{
    setWindowIcon(m_icon);
    FillComputerCombo();
    UpdatePowerOnButton();
    // Focus goes to the first enabled control in tab order.
    if (m_btnPowerOn->isEnabled())
        m_btnPowerOn->setFocus();
    else
        findChild<QPushButton*>(QStringLiteral("cancelButton"))->setFocus();
}

void COrbeckDlg::UpdateData()
{
    m_strComputerName = m_comboComputer->currentText();
}

void COrbeckDlg::FillComputerCombo()
{
    const QString strDefault = ComputerDefault(m_store);
    int nChosen = -1;
    for (const ComputerEntry& entry : ReadComputerList(m_store)) {
        const int nPos = m_comboComputer->count();
        m_comboComputer->insertItem(nPos, entry.name);
        // The later of two equal names wins, as the comparison runs over every entry.
        if (entry.name == strDefault)
            nChosen = nPos;
    }
    if (m_comboComputer->count() > 0)
        m_comboComputer->setCurrentIndex(nChosen >= 0 ? nChosen : 0);
    UpdateData();
}

void COrbeckDlg::WatchStore()
{
    // Saves replace the file whole, so its folder is watched too; a burst of events (the file
    // and its folder, a rename) is taken as one change.
    const QFileInfo storeFile(m_store.FileName());
    QDir().mkpath(storeFile.absolutePath());
    m_storeWatcher = new QFileSystemWatcher(this);
    m_storeWatcher->addPath(storeFile.absolutePath());
    if (storeFile.exists())
        m_storeWatcher->addPath(storeFile.absoluteFilePath());
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(100);
    connect(m_storeWatcher, &QFileSystemWatcher::fileChanged, settle, qOverload<>(&QTimer::start));
    connect(m_storeWatcher, &QFileSystemWatcher::directoryChanged, settle,
            qOverload<>(&QTimer::start));
    connect(settle, &QTimer::timeout, this, &COrbeckDlg::OnStoreChanged);
}

void COrbeckDlg::OnStoreChanged()
{
    const QString path = QFileInfo(m_store.FileName()).absoluteFilePath();
    if (QFileInfo::exists(path) && !m_storeWatcher->files().contains(path))
        m_storeWatcher->addPath(path);
    m_store.Reload();
    const ComputerList list = ReadComputerList(m_store);
    QStringList names;
    for (const ComputerEntry& entry : list)
        names.append(entry.name);
    QStringList shown;
    for (int i = 0; i < m_comboComputer->count(); ++i)
        shown.append(m_comboComputer->itemText(i));
    if (names == shown)
        return;
    // Another program changed the list: the chosen computer stays chosen while it is listed.
    const QString strChosen = m_comboComputer->currentText();
    m_comboComputer->clear();
    FillComputerCombo();
    const int nChosen = m_comboComputer->findText(strChosen, Qt::MatchExactly);
    if (!strChosen.isEmpty() && nChosen >= 0)
        m_comboComputer->setCurrentIndex(nChosen);
    UpdatePowerOnButton();
    if (m_comboComputer->currentText() != strChosen)
        RestartStatus();
}

void COrbeckDlg::UpdatePowerOnButton()
{
    UpdateData();
    m_btnPowerOn->setEnabled(!m_strComputerName.isEmpty());
}

void COrbeckDlg::OnComputerSelEndOk()
{
    UpdateData();
    if (m_strComputerName.isEmpty())
        return;
    // Written on every completed choice, also when the same entry is chosen again.
    SetComputerDefault(m_store, m_strComputerName);
    RestartStatus();
}

void COrbeckDlg::OnPowerOn()
{
    if (m_bPowerOnRunning)
        return;
    const QScopedValueRollback<bool> running(m_bPowerOnRunning, true);

    UpdateData();
    // The list as it is on disk now: another program may have saved it a moment ago, before the
    // file watcher has said so.
    m_store.Reload();
    const PowerOnPlan plan = m_powerOn.Prepare(m_store, m_strComputerName);
    if (!plan.bListed)
        return;
    if (plan.TipDue())
        MessageBox::Show(this, StringId::IDS_SN_TIP, MessageIcon::Information);
    PowerOnOutcome outcome;
    const bool bCloseRequested =
        waitForWork([this, &plan, &outcome] { outcome = m_powerOn.Run(plan); });
    ShowPressOnLine(outcome);
    ShowOutcome(outcome);
    // The close box pressed during the wait: honoured once the user has seen how the press went.
    if (bCloseRequested)
        close();
}

void COrbeckDlg::ShowOutcome(const PowerOnOutcome& outcome)
{
    switch (outcome.result) {
    case PowerOnResult::BadMac:
        MessageBox::Show(this, StringId::IDS_BAD_MAC, MessageIcon::Error);
        break;
    case PowerOnResult::ServiceError:
        MessageBox::Show(this, StringId::IDS_WAKE_FAILED, MessageIcon::Error);
        break;
    case PowerOnResult::ServiceSuccess:
        MessageBox::Show(this, StringId::IDS_WAKE_SENT, MessageIcon::Information);
        break;
    case PowerOnResult::NothingSent:
        MessageBox::Show(this, SendFailureText(outcome.plan.entry.name, outcome.sent),
                         MessageIcon::Exclamation);
        break;
    case PowerOnResult::NoService:
    case PowerOnResult::BadService:
        MessageBox::Show(this, outcome.strService, MessageIcon::Exclamation);
        break;
    case PowerOnResult::ExchangeFailed:
        MessageBox::Show(this,
                         LoadString(StringId::IDS_SERVICE_NO_ANSWER)
                             .arg(outcome.strService, HttpFailureText(outcome.failure)),
                         MessageIcon::Exclamation);
        break;
    case PowerOnResult::NotListed:
    case PowerOnResult::PacketsSent:
    case PowerOnResult::ServiceOther:
        break;
    }
}

void COrbeckDlg::OnEditList()
{
    CComputerListDialog DlgComputerList(m_store, m_watcher, this);
    if (DlgComputerList.exec() != QDialog::Accepted)
        return;
    // The stored default is applied again by the fill, not rewritten.
    m_comboComputer->clear();
    FillComputerCombo();
    UpdatePowerOnButton();
    RestartStatus();
}

void COrbeckDlg::OnLearnMore()
{
    const QUrl url = QUrl::fromUserInput(InfoUrl(m_store));
    // No browser, or none the desktop knows: say where the page is, so it can be opened by hand.
    if (!QDesktopServices::openUrl(url))
        MessageBox::Show(this,
                         LoadString(StringId::IDS_INFO_URL_NOT_OPENED)
                             .arg(url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                                                    : url.toDisplayString()),
                         MessageIcon::Exclamation);
}

void COrbeckDlg::OnAbout()
{
    CAboutDlg dlgAbout(this);
    dlgAbout.exec();
}

void COrbeckDlg::OnSettings()
{
    CSettingsDlg dlgSettings(m_store, this);
    dlgSettings.exec();
}

void COrbeckDlg::paintEvent(QPaintEvent* event)
{
    if (!isMinimized()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QSize iconSize = m_icon.actualSize(QSize(32, 32));
    const QPoint origin = MinimizedIconOrigin(rect().size(), iconSize);
    m_icon.paint(&painter, QRect(origin, iconSize));
}
