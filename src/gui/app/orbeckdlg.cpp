#include "gui/app/orbeckdlg.h"

#include "core/list/macaddress.h"
#include "core/net/networkwatcher.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/settings/storewatcher.h"
#include "core/strings/stringtable.h"
#include "core/wake/wakenetwork.h"
#include "gui/app/aboutdlg.h"
#include "gui/app/iconplacement.h"
#include "gui/app/settingsdlg.h"
#include "gui/app/statusline.h"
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
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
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

    bool closeRequested() const { return m_closeRequested; }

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
            m_closeRequested = true;
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    bool m_closeRequested = false;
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
    : COrbeckDlg(store, packetSender, httpPoster, noNetworkWatcher(), nullptr, parent)
{}

COrbeckDlg::COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
                       NetworkWatcher& watcher, QWidget* parent)
    : COrbeckDlg(store, packetSender, httpPoster, watcher, &httpPoster, parent)
{}

COrbeckDlg::COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
                       NetworkWatcher& watcher, HttpPoster* statusPoster, QWidget* parent)
    : QDialog(parent, dialogWindowFlags())
    , m_store(store)
    , m_watcher(watcher)
    , m_powerOn(packetSender, httpPoster)
    , m_icon(QStringLiteral(":/orbeck.png"))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(loadString(StringId::TXT_MAIN_CAPTION));

    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("bannerLabel"));
    // The banner's line under the name is drawn in, once in each language.
    banner->setPixmap(QPixmap(uiLanguage() == UiLanguage::English
                                  ? QStringLiteral(":/banner-en.png")
                                  : QStringLiteral(":/banner.png")));
    banner->setAlignment(Qt::AlignCenter);

    auto* comboLabel = new QLabel(loadString(StringId::TXT_MAIN_COMPUTERS), this);
    m_comboComputer = new QComboBox(this);
    m_comboComputer->setObjectName(QStringLiteral("computerCombo"));
    m_comboComputer->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_comboComputer->setMinimumContentsLength(12);
    comboLabel->setBuddy(m_comboComputer);

    m_btnPowerOn = makeButton(StringId::TXT_MAIN_POWER_ON, QStringLiteral("powerOnButton"), this);
    m_btnPowerOn->setDefault(true);
    auto* editButton =
        makeButton(StringId::TXT_MAIN_EDIT_LIST, QStringLiteral("editListButton"), this);
    auto* cancelButton =
        makeButton(StringId::TXT_MAIN_CANCEL, QStringLiteral("cancelButton"), this);
    auto* learnMoreButton =
        makeButton(StringId::TXT_MAIN_LEARN_MORE, QStringLiteral("learnMoreButton"), this);

    m_statusLine = new StatusLine(
        m_store, m_watcher, statusPoster,
        [this] {
            updateData();
            return m_computerName;
        },
        this);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(comboLabel);
    pickerRow->addWidget(m_comboComputer, 1);
    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* button : {m_btnPowerOn, editButton, cancelButton, learnMoreButton})
        buttonRow->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(pickerRow);
    layout->addWidget(m_statusLine);
    layout->addLayout(buttonRow);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // While the picker is empty, a line under it says where computers are added. It exists only
    // then, so that no hidden label takes part in the layout; whatever fills or empties the
    // picker, the line follows.
    const auto followPicker = [this, layout, pickerRow] {
        const bool empty = m_comboComputer->count() == 0;
        if (empty && !m_labelEmptyHint) {
            m_labelEmptyHint = new QLabel(loadString(StringId::TXT_MAIN_EMPTY_LIST_HINT), this);
            m_labelEmptyHint->setObjectName(QStringLiteral("emptyListHint"));
            m_labelEmptyHint->setTextFormat(Qt::PlainText);
            layout->insertWidget(layout->indexOf(pickerRow) + 1, m_labelEmptyHint);
        } else if (!empty && m_labelEmptyHint) {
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
    auto* settingsAction = new QAction(loadString(StringId::TXT_MAIN_SETTINGS), this);
    settingsAction->setObjectName(QStringLiteral("settingsAction"));
    addAction(settingsAction);
    auto* aboutAction = new QAction(loadString(StringId::IDS_ABOUTBOX), this);
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    if (!aboutAction->text().isEmpty())
        addAction(aboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(m_btnPowerOn, &QPushButton::clicked, this, &COrbeckDlg::onPowerOn);
    connect(editButton, &QPushButton::clicked, this, &COrbeckDlg::onEditList);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(learnMoreButton, &QPushButton::clicked, this, &COrbeckDlg::onLearnMore);
    connect(m_comboComputer, &QComboBox::activated, this, &COrbeckDlg::onComputerSelEndOk);
    connect(aboutAction, &QAction::triggered, this, &COrbeckDlg::onAbout);
    connect(settingsAction, &QAction::triggered, this, &COrbeckDlg::onSettings);

    m_storeWatcher = new StoreWatcher(m_store, this);
    connect(m_storeWatcher, &StoreWatcher::listChanged, this, &COrbeckDlg::onStoreChanged);
    onInitDialog();
    followPicker();
}

COrbeckDlg::~COrbeckDlg()
{
    m_statusLine->stop();
}

void COrbeckDlg::onInitDialog()
{
    setWindowIcon(m_icon);
    fillComputerCombo();
    updatePowerOnButton();
    // Focus goes to the first enabled control in tab order.
    if (m_btnPowerOn->isEnabled())
        m_btnPowerOn->setFocus();
    else
        findChild<QPushButton*>(QStringLiteral("cancelButton"))->setFocus();
}

void COrbeckDlg::updateData()
{
    m_computerName = m_comboComputer->currentText();
}

void COrbeckDlg::fillComputerCombo()
{
    const QString defaultName = computerDefault(m_store);
    int chosen = -1;
    for (const ComputerEntry& entry : readComputerList(m_store)) {
        const int pos = m_comboComputer->count();
        m_comboComputer->insertItem(pos, entry.name);
        // The later of two equal names wins, as the comparison runs over every entry.
        if (entry.name == defaultName)
            chosen = pos;
    }
    if (m_comboComputer->count() > 0)
        m_comboComputer->setCurrentIndex(chosen >= 0 ? chosen : 0);
    updateData();
}

void COrbeckDlg::onStoreChanged()
{
    QStringList names;
    for (const ComputerEntry& entry : m_storeWatcher->list())
        names.append(entry.name);
    QStringList shown;
    for (int i = 0; i < m_comboComputer->count(); ++i)
        shown.append(m_comboComputer->itemText(i));
    if (names == shown)
        return;
    // Another program changed the list: the chosen computer stays chosen while it is listed.
    const QString chosenName = m_comboComputer->currentText();
    m_comboComputer->clear();
    fillComputerCombo();
    const int chosen = m_comboComputer->findText(chosenName, Qt::MatchExactly);
    if (!chosenName.isEmpty() && chosen >= 0)
        m_comboComputer->setCurrentIndex(chosen);
    updatePowerOnButton();
    if (m_comboComputer->currentText() != chosenName)
        m_statusLine->restart();
}

void COrbeckDlg::updatePowerOnButton()
{
    updateData();
    m_btnPowerOn->setEnabled(!m_computerName.isEmpty());
}

void COrbeckDlg::onComputerSelEndOk()
{
    updateData();
    if (m_computerName.isEmpty())
        return;
    // Written on every completed choice, also when the same entry is chosen again.
    setComputerDefault(m_store, m_computerName);
    m_statusLine->restart();
}

void COrbeckDlg::onPowerOn()
{
    if (m_powerOnRunning)
        return;
    const QScopedValueRollback<bool> running(m_powerOnRunning, true);

    updateData();
    // The list as it is on disk now: another program may have saved it a moment ago, before the
    // file watcher has said so.
    m_store.reload();
    const PowerOnPlan plan = m_powerOn.prepare(m_store, m_computerName);
    if (!plan.listed)
        return;
    if (plan.tipDue())
        MessageBox::show(this, StringId::IDS_SN_TIP, MessageIcon::Information);
    PowerOnOutcome outcome;
    const bool closeRequested =
        waitForWork([this, &plan, &outcome] { outcome = m_powerOn.run(plan); });
    m_statusLine->showPress(outcome);
    showOutcome(outcome);
    // The close box pressed during the wait: honoured once the user has seen how the press went.
    if (closeRequested)
        close();
}

void COrbeckDlg::showOutcome(const PowerOnOutcome& outcome)
{
    switch (outcome.result) {
    case PowerOnResult::BadMac:
        MessageBox::show(this, StringId::IDS_BAD_MAC, MessageIcon::Error);
        break;
    case PowerOnResult::ServiceError:
        MessageBox::show(this, StringId::IDS_WAKE_FAILED, MessageIcon::Error);
        break;
    case PowerOnResult::ServiceSuccess:
        MessageBox::show(this, StringId::IDS_WAKE_SENT, MessageIcon::Information);
        break;
    case PowerOnResult::NothingSent:
        MessageBox::show(this, sendFailureText(outcome.plan.entry.name, outcome.sent),
                         MessageIcon::Exclamation);
        break;
    case PowerOnResult::NoService:
    case PowerOnResult::BadService:
        MessageBox::show(this, outcome.service, MessageIcon::Exclamation);
        break;
    case PowerOnResult::ExchangeFailed:
        MessageBox::show(this,
                         loadString(StringId::IDS_SERVICE_NO_ANSWER)
                             .arg(outcome.service, httpFailureText(outcome.failure)),
                         MessageIcon::Exclamation);
        break;
    case PowerOnResult::NotListed:
    case PowerOnResult::PacketsSent:
    case PowerOnResult::ServiceOther:
        break;
    }
}

void COrbeckDlg::onEditList()
{
    CComputerListDialog dlgComputerList(m_store, m_watcher, this);
    if (dlgComputerList.exec() != QDialog::Accepted)
        return;
    // The stored default is applied again by the fill, not rewritten.
    m_comboComputer->clear();
    fillComputerCombo();
    updatePowerOnButton();
    m_statusLine->restart();
}

void COrbeckDlg::onLearnMore()
{
    const QUrl url = QUrl::fromUserInput(infoUrl(m_store));
    // No browser, or none the desktop knows: say where the page is, so it can be opened by hand.
    if (!QDesktopServices::openUrl(url))
        MessageBox::show(this,
                         loadString(StringId::IDS_INFO_URL_NOT_OPENED)
                             .arg(url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                                                    : url.toDisplayString()),
                         MessageIcon::Exclamation);
}

void COrbeckDlg::onAbout()
{
    CAboutDlg dlgAbout(this);
    dlgAbout.exec();
}

void COrbeckDlg::onSettings()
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
    const QPoint origin = minimizedIconOrigin(rect().size(), iconSize);
    m_icon.paint(&painter, QRect(origin, iconSize));
}
