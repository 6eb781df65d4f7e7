/*
 * Builds the supplier price-comparison window and runs its start-up and exit. The constructor
 * creates the header strip, three tab pages and the status strip as children placed at designed
 * twip rectangles. It then wires their signals, lets the grid, decision, criteria and key parts
 * set themselves up, and finally hands every control to layouts in layOut. The first show runs
 * formLoad once, which fills the header and status labels, sets the default criteria and restores
 * the saved window place. Status text goes to status_ and elaMsg together. A close request is
 * routed through the exit button's handler, so the unsaved-decision check and the exit question
 * cover both ways out.
 */
#include "mainwindow/fmspcq31.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "data/connection.h"
#include "data/conversions.h"
#include "data/locking.h"
#include "dialogs/frmsure.h"
#include "dialogs/statusline.h"
#include "platform/settingsstore.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/msgbox.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/windowplace.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

// For any day in month M, first is day 1 of M+1 and last is day 1 of M+2 minus one day, so the
// result always spans a whole month. QDate carries December into January of the next year.
std::pair<QDate, QDate> defaultPeriod(const QDate& today) {
    // Building day 1 before adding the month keeps the start on the 1st. Adding a month to today
    // itself would clamp a 31st to a shorter month's last day.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(1);
    return {first, first.addMonths(1).addDays(-1)};
}

namespace {
const QString kUMing = QStringLiteral("新細明體");
const QColor kWindowBack = bgr(0x00DEFEFD);
const QColor kLightCyan = bgr(0x00FFFFC0);
const QColor kLightYellow = bgr(0x00C0FFFF);
const QColor kGrey = bgr(0x00E0E0E0);
const QColor kWhite = bgr(0x00FFFFFF);
const QColor kDarkBlue = bgr(0x00C00000);

// Copies the widget's palette, changes one role and sets it back, so the other roles keep their
// values.
void setBack(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// Sizes the label to its text at a designed twip position; callers keep the pointer only when they
// must tie or rename it.
QLabel* caption(QWidget* parent, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->move(tw(left), tw(top));
    l->adjustSize();
    return l;
}

// The label names its field, for screen readers and for its access key.
void tie(QLabel* label, QLineEdit* field, const QString& accessibleName) {
    label->setBuddy(field);
    field->setAccessibleName(accessibleName);
}

// A locked field is read-only and takes focus only by click, so Tab passes over it; callers pass
// pixel rectangles built by twRect.
QLineEdit* field(QWidget* parent, const QString& name, const QRect& r, const QColor& back,
                 bool locked = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    setBack(e, QPalette::Base, back);
    if (locked) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
    }
    return e;
}

WrapButton* button(QWidget* parent, const QString& name, const QString& text, const QRect& r,
                   const QColor& back, double points) {
    auto* b = new WrapButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(r);
    b->setBackColor(back);
    b->setFont(layoutFont(kUMing, points));
    return b;
}

// Auto-fill is needed for the Window colour set below to be painted behind the box and its
// caption.
QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text, const QRect& r) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setAutoFillBackground(true);
    // The captions are laid out tight against the box, as designed.
    c->setStyleSheet("QCheckBox { spacing: 2px; }");
    setBack(c, QPalette::Window, kWindowBack);
    return c;
}
}  // namespace

// Construction order matters: the builders create the controls, connectHandlers needs their
// pointers, the setup calls work on the built controls, and layOut comes after all of them.
fmSPCQ31::fmSPCQ31(Globals& g, QWidget* parent) : QWidget(parent), g_(g) {
    setObjectName("fmSPCQ31");
    setWindowTitle(g_.programTitle);
    // The default ends the event loop with code 0; it is a public member so it can be replaced
    // before the exit question is answered.
    endProgram = [] { QCoreApplication::exit(0); };
    setFont(layoutFont(kUMing, 12));
    setAutoFillBackground(true);
    setBack(this, QPalette::Window, kWindowBack);
    // The designed size in twips, which layOut treats as the starting size.
    resize(tw(16830), tw(8745));

    buildHeader();
    buildPages();
    buildStatusBar();
    connectHandlers();
    setupGrid();
    setupDecisionSupport();
    setupCriteria();
    setupKeys();
    // layOut also places cmdPrintG, cmdPriceHistory, cmdExportXlsx and elaDecision, which none of
    // the builders here create, so it must follow the setup calls.
    layOut();
    place_ = new WindowPlaceKeeper(this, "LUMA", g_.programName, "Place.fmSPCQ31");
}

// dropKeys runs first so the key filter sees no events from parts being torn down.
fmSPCQ31::~fmSPCQ31() {
    dropKeys();
    place_->forget();
}

// The designed layout is the starting size. Layouts place every control: a larger window gives the
// room to the grid, the header and the status strip and keeps the criteria in the middle; a smaller
// one narrows the buttons (their captions wrap) down to the least size at which everything fits,
// which is the window's minimum.
void fmSPCQ31::layOut() {
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    // Fixing the header and status heights at their designed values sends all vertical growth to
    // the tab page, the only item with stretch.
    elaHead->setFixedHeight(elaHead->height());
    elaSBar->setFixedHeight(elaSBar->height());
    window->addWidget(elaHead);
    window->addWidget(tabPage, 1);
    window->addWidget(elaSBar);
    // Takes the larger of the current height and the size hint, so a tab caption in a larger font
    // is not clipped.
    tabPage->setTabBarHeight(std::max(tabPage->tabBar()->height(), tabPage->tabBar()->sizeHint().height()));

    // The program's code on the left, its title in the middle, the date on the right.
    auto* head = new QGridLayout(elaHead);
    // Columns 0 and 2 stretch equally and column 1 does not, so the title stays centred whatever
    // the window's width.
    head->setContentsMargins(tw(105), 0, tw(105), 0);
    head->setHorizontalSpacing(tw(120));
    head->addWidget(lblHead[0], 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    head->addWidget(lblHead[1], 0, 1, Qt::AlignCenter);
    head->addWidget(lblHead[2], 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    head->setColumnStretch(0, 1);
    head->setColumnStretch(2, 1);

    auto* strip = new QHBoxLayout(elaSBar);
    strip->setContentsMargins(tw(120), 0, tw(120), 0);
    strip->setSpacing(tw(90));
    // Only elaMsg stretches. The mode label keeps its designed size, and the user label can grow
    // but not shrink below its designed width.
    lblMode->setFixedSize(lblMode->size());
    elaMsg->setFixedHeight(elaMsg->height());
    elaMsg->setMinimumWidth(tw(4500));
    lblStatus->setMinimumWidth(lblStatus->width());
    cmdExit->keepDesignedSize();
    strip->addWidget(lblMode);
    strip->addWidget(elaMsg, 1);
    strip->addWidget(lblStatus);
    strip->addWidget(cmdExit);

    // Page 0: the criteria panel and the report buttons under it, in the middle.
    auto* query = new QVBoxLayout(pages[0]);
    query->setContentsMargins(tw(150), tw(180), tw(150), tw(120));
    query->setSpacing(tw(225));
    layOutCriteriaPanel();
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(vsElastic4);
    middle->addStretch(1);
    query->addLayout(middle);
    auto* reports = new QHBoxLayout;
    reports->setSpacing(tw(180));
    reports->addStretch(1);
    // Equal stretches on both sides of each button row keep the row centred under the criteria
    // panel.
    for (WrapButton* b : {cmdPrintE, cmdPrintD, cmdPrintC, cmdPrintB, cmdPrintF, cmdExportByStock}) {
        b->keepDesignedSize();
        reports->addWidget(b);
    }
    reports->addStretch(1);
    query->addLayout(reports);
    // Quotations in from suppliers, under the reports.
    auto* intake = new QHBoxLayout;
    intake->setSpacing(tw(180));
    intake->addStretch(1);
    for (WrapButton* b : {cmdRequestSheets, cmdImportQuotes}) {
        b->keepDesignedSize();
        intake->addWidget(b);
    }
    intake->addStretch(1);
    query->addLayout(intake);
    query->addStretch(1);

    // Page 1: the grid takes the room; the buttons and the summary line stay under it.
    auto* grid = new QVBoxLayout(pages[1]);
    grid->setContentsMargins(tw(150), tw(120), tw(150), tw(90));
    grid->setSpacing(tw(120));
    grid->addWidget(fgList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(tw(210), 0, 0, 0);
    buttons->setSpacing(tw(120));
    // The explicit initializer_list is needed because the list mixes WrapButton and QCheckBox
    // pointers, which a braced list cannot deduce to one type.
    for (QWidget* w :
         std::initializer_list<QWidget*>{cmdAutoSelect, chkDispSupp, cmdPrintA, chkIncludeSupp, cmdClear,
                                         cmdSave, cmdPrintG, cmdPriceHistory, cmdExportXlsx}) {
        // Only the buttons keep their designed size; the check boxes take their size hints.
        if (auto* b = qobject_cast<WrapButton*>(w)) b->keepDesignedSize();
        buttons->addWidget(w);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons);
    // As high as its lines need in the font the window ends up with.
    elaDecision->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    grid->addWidget(elaDecision);
}

// The fields keep their designed places among themselves, as one block in the middle of the panel;
// the panel asks for its designed size and gives up the room around the block when the window is small.
void fmSPCQ31::layOutCriteriaPanel() {
    // vsElastic4 is declared as a QWidget, but buildCriteriaPage creates it as a QFrame.
    auto* panel = static_cast<QFrame*>(vsElastic4);
    // The designed size is read before any layout is installed on the panel, since the layout
    // would change it.
    const QSize designed = panel->size();
    const QList<QWidget*> children = panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // A field lower than its font needs grows about its middle.
    for (QWidget* c : children)
        if (auto* e = qobject_cast<QLineEdit*>(c); e && e->height() < e->minimumSizeHint().height()) {
            const int more = e->minimumSizeHint().height() - e->height();
            e->setGeometry(e->geometry().adjusted(0, -more / 2, 0, more - more / 2));
        }
    QRect block;
    // QRect's |= ignores a null rectangle, so the first child starts the union and block ends as
    // the bounding box of every direct child.
    for (QWidget* c : children) block |= c->geometry();
    auto* fields = new QWidget(panel);
    fields->setObjectName("vsFields");
    for (QWidget* c : children) {
        // Positions are taken relative to the block's top-left before reparenting, so the block's
        // top-left child lands at the origin of fields.
        const QRect r = c->geometry().translated(-block.topLeft());
        c->setParent(fields);
        c->setGeometry(r);
        // A widget given a new parent becomes hidden, so each child must be shown again.
        c->show();
    }
    // A fixed size keeps the fields' arrangement among themselves exactly as designed.
    fields->setFixedSize(block.size());
    auto* box = new QGridLayout(panel);
    const int side = tw(240);
    // QRect::bottom is top + height - 1, hence the - 1. Example: designed height 409 and block
    // bottom 380 leave a bottom margin of 28 px, unless side is larger.
    box->setContentsMargins(side, block.top(), side, std::max(side, designed.height() - block.bottom() - 1));
    box->addWidget(fields, 0, 0, Qt::AlignCenter);
    // Asks for the designed width; gives it up first.
    box->addItem(
        new QSpacerItem(designed.width() - 2 * side, 0, QSizePolicy::Preferred, QSizePolicy::Minimum), 1, 0);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The panel never grows past its designed size; extra room goes to the stretches around it in
    // layOut.
    panel->setMaximumSize(designed);
}

void fmSPCQ31::buildHeader() {
    elaHead = new ElasticPanel(this);
    elaHead->setObjectName("elaHead");
    elaHead->setGeometry(twRect(0, 0, 16830, 495));
    // Index 2 starts with no text; formLoad fills it with the date.
    const QRect places[3] = {twRect(105, 60, 2790, 330), twRect(3900, 30, 8805, 405),
                             twRect(12735, 60, 3975, 330)};
    const QFont fonts[3] = {layoutFont("Times New Roman", 15.75), layoutFont("MS Sans Serif", 18),
                            layoutFont("Times New Roman", 15.75)};
    const QString texts[3] = {"SPCQ31", g_.programTitle, QString()};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(texts[i], elaHead);
        l->setObjectName(QString("lblHead%1").arg(i));
        l->setProperty("index", i);
        l->setGeometry(places[i]);
        l->setFont(fonts[i]);
        l->setAlignment(Qt::AlignCenter);
        // The WindowText role sets the caption's text colour.
        setBack(l, QPalette::WindowText, kDarkBlue);
        lblHead[i] = l;
    }
}

void fmSPCQ31::buildStatusBar() {
    elaSBar = new ElasticPanel(this);
    elaSBar->setObjectName("elaSBar");
    elaSBar->setGeometry(twRect(0, 8190, 16830, 555));

    lblMode = new QLabel("作業模式", elaSBar);
    lblMode->setObjectName("lblMode");
    lblMode->setGeometry(twRect(120, 105, 2055, 360));
    lblMode->setFrameShape(QFrame::Box);
    lblMode->setAlignment(Qt::AlignCenter);

    elaMsg = new ElasticPanel(elaSBar);
    elaMsg->setObjectName("elaMsg");
    elaMsg->setAccessibleName("訊息");
    elaMsg->setGeometry(twRect(2415, 105, 10005, 360));
    elaMsg->setBackColor(kLightYellow);
    elaMsg->setForeColor(kDarkBlue);
    elaMsg->setFloodColor(bgr(0x000040C0));
    elaMsg->setFont(layoutFont(kUMing, 12));
    elaMsg->setFrameShape(QFrame::Panel);
    elaMsg->setFrameShadow(QFrame::Sunken);

    lblStatus = new QLabel("連線狀態", elaSBar);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setAccessibleName("使用者");
    lblStatus->setGeometry(twRect(12495, 195, 2415, 330));
    lblStatus->setFont(layoutFont("MS Sans Serif", 9.75, false, true));

    // The & in the caption makes Alt+Z the button's access key.
    cmdExit = button(elaSBar, "cmdExit", "&Z結束", twRect(14985, 60, 1725, 450), bgr(0x00C0FFF0), 12);
}

void fmSPCQ31::buildPages() {
    tabPage = new SwitchTabWidget(this);
    tabPage->setObjectName("tabPage");
    tabPage->setGeometry(twRect(0, 495, 16830, 7695));
    // 420 twips: the tab widget's designed height minus the height of its page area.
    tabPage->setTabBarHeight(tw(7695 - 7275));
    const QString captions[3] = {"查詢&1", "設定報價&2", "選項"};
    // Only the first two pages get builders here; the third stays empty in this file.
    for (int i = 0; i < 3; ++i) {
        auto* p = new QWidget;
        p->setObjectName(QString("page%1").arg(i));
        p->setAutoFillBackground(true);
        setBack(p, QPalette::Window, kWindowBack);
        pages[i] = p;
        tabPage->addPage(p, captions[i]);
    }
    buildCriteriaPage(pages[0]);
    buildGridPage(pages[1]);
}

void fmSPCQ31::buildCriteriaPage(QWidget* page) {
    auto* panel = new QFrame(page);
    panel->setObjectName("vsElastic4");
    panel->setGeometry(twRect(1320, 180, 14955, 6135));
    panel->setFrameShape(QFrame::StyledPanel);
    vsElastic4 = panel;

    // Created in tab order: dates, department, item range, class, suppliers, warehouse.
    QLabel* l = caption(panel, "報價有效日期", 1290, 375);
    txtPODateB = field(panel, "txtPODateB", twRect(3705, 300, 2670, 375), kLightCyan);
    txtPODateB->setAlignment(Qt::AlignCenter);
    tie(l, txtPODateB, "報價有效日期起日");
    l = caption(panel, "-至-", 6570, 375);
    txtPODateE = field(panel, "txtPODateE", twRect(7260, 300, 2625, 375), kLightCyan);
    txtPODateE->setAlignment(Qt::AlignCenter);
    tie(l, txtPODateE, "報價有效日期迄日");

    l = caption(panel, "部門別", 2385, 945);
    txtDeptNo = field(panel, "txtDeptNo", twRect(3705, 885, 2670, 375), kLightCyan);
    tie(l, txtDeptNo, "部門別");
    // Name fields are locked, so Tab moves from each code field straight to the next entry field.
    txtDeptName = field(panel, "txtDeptName", twRect(6435, 885, 5895, 375), kGrey, true);
    txtDeptName->setAccessibleName("部門名稱");

    l = caption(panel, "物料代號", 2055, 1515);
    txtSTKNoB = field(panel, "txtSTKNoB", twRect(3705, 1425, 1200, 405), kLightYellow);
    tie(l, txtSTKNoB, "物料代號起號");
    txtStkNameB = field(panel, "txtStkNameB", twRect(4980, 1410, 2625, 405), kWhite);
    // The item-name fields stay editable but take focus only by click, so Tab skips them.
    txtStkNameB->setFocusPolicy(Qt::ClickFocus);
    txtStkNameB->setAccessibleName("起號物料名稱");
    l = caption(panel, "-至-", 7650, 1455);
    txtSTKNoE = field(panel, "txtSTKNoE", twRect(8130, 1440, 1305, 375), kLightYellow);
    tie(l, txtSTKNoE, "物料代號迄號");
    txtStkNameE = field(panel, "txtStkNameE", twRect(9480, 1440, 2895, 405), kWhite);
    txtStkNameE->setFocusPolicy(Qt::ClickFocus);
    txtStkNameE->setAccessibleName("迄號物料名稱");

    // A click on this label clears txtLType (see lblLType_Click).
    lblLType = new ClickLabel("物料大類別", panel);
    lblLType->setObjectName("lblLType");
    lblLType->setFont(layoutFont(kUMing, 12, false, true));
    lblLType->move(tw(1710), tw(2100));
    lblLType->adjustSize();
    txtLType = field(panel, "txtLType", twRect(3705, 2025, 2670, 390), kLightCyan);
    tie(lblLType, txtLType, "物料大類別");

    const int labelTops[5] = {2670, 3255, 3825, 4395, 4965};
    const int codeTops[5] = {2580, 3180, 3750, 4335, 4905};
    const int nameTops[5] = {2610, 3180, 3720, 4335, 4905};
    for (int i = 0; i < 5; ++i) {
        lblSupp[i] = caption(panel, QString("廠商代號%1").arg(i + 1), 1845, labelTops[i]);
        lblSupp[i]->setObjectName(QString("lblSupp%1").arg(i));
        lblSupp[i]->setProperty("index", i);
        txtSuppNo[i] =
            field(panel, QString("txtSuppNo%1").arg(i), twRect(3705, codeTops[i], 2670, 375), kLightCyan);
        txtSuppNo[i]->setProperty("index", i);
        txtSuppName[i] =
            field(panel, QString("txtSuppName%1").arg(i), twRect(6435, nameTops[i], 5895, 375), kGrey, true);
        txtSuppName[i]->setProperty("index", i);
        // The field's accessible name is the label's own numbered text.
        tie(lblSupp[i], txtSuppNo[i], lblSupp[i]->text());
        txtSuppName[i]->setAccessibleName(QString("廠商名稱%1").arg(i + 1));
    }

    l = caption(panel, "倉庫別", 2040, 5520);
    txtStockNo = field(panel, "txtStockNo", twRect(3690, 5430, 1200, 405), kLightYellow);
    tie(l, txtStockNo, "倉庫別");

    // The report buttons are children of the page, not the panel, so layOutCriteriaPanel does not
    // pull them into the fields block.
    cmdPrintE = button(page, "cmdPrintE", "選擇該廠商,依期間列印最後報價 ", twRect(690, 6540, 2640, 570),
                       kButtonBack, 9.75);
    cmdPrintD = button(page, "cmdPrintD", "選擇該廠商,依期間列印所有報價 ", twRect(3570, 6540, 2640, 570),
                       kButtonBack, 9.75);
    cmdPrintC = button(page, "cmdPrintC", "依物料類別或代號選取期間所有報價廠商",
                       twRect(6390, 6540, 2640, 570), kButtonBack, 9.75);
    cmdPrintB = button(page, "cmdPrintB", "廠商決價表", twRect(9360, 6540, 1920, 570), kButtonBack, 12);
    cmdPrintF =
        button(page, "cmdPrintF", "依期間列印最後報價 ", twRect(11400, 6540, 2640, 570), kButtonBack, 9.75);
    cmdExportByStock = button(page, "cmdExportByStock", "展開倉庫別報價單", twRect(14220, 6540, 2250, 570),
                              kButtonBack, 9.75);
    cmdRequestSheets =
        button(page, "cmdRequestSheets", "寄送詢價單", twRect(690, 7260, 1920, 570), kButtonBack, 9.75);
    cmdImportQuotes =
        button(page, "cmdImportQuotes", "匯入報價", twRect(2790, 7260, 1920, 570), kButtonBack, 9.75);
}

void fmSPCQ31::buildGridPage(QWidget* page) {
    fgList = new QTableView(page);
    fgList->setObjectName("fgList");
    fgList->setGeometry(twRect(150, 120, 16440, 5505));

    cmdAutoSelect = button(page, "cmdAutoSelect", "自動決價", twRect(360, 5880, 2220, 570), kButtonBack, 12);
    chkDispSupp = checkBox(page, "chkDispSupp", "顯示所有的廠商", twRect(2670, 6008, 2025, 315));
    // These states are set before connectHandlers runs, so setting them here calls no handler.
    chkDispSupp->setChecked(true);
    cmdPrintA = button(page, "cmdPrintA", "廠商比價表", twRect(4800, 5880, 1710, 570), kButtonBack, 12);
    chkIncludeSupp = checkBox(page, "chkIncludeSupp", "含決標廠商", twRect(6600, 6008, 1605, 315));
    chkIncludeSupp->setChecked(true);
    cmdClear = button(page, "cmdClear", "清除設定", twRect(8280, 5880, 1740, 570), kButtonBack, 12);
    cmdSave = button(page, "cmdSave", "存檔", twRect(10500, 5880, 1740, 570), kButtonBack, 12);
}

void fmSPCQ31::connectHandlers() {
    connect(cmdExit, &QPushButton::clicked, this, &fmSPCQ31::cmdExit_Click);
    connect(elaMsg, &ElasticPanel::clicked, this, &fmSPCQ31::elaMsg_Click);
    connect(lblLType, &ClickLabel::clicked, this, &fmSPCQ31::lblLType_Click);
    // textChanged also fires for text the program sets, such as the clearing in initForm, so the
    // department follows those changes too.
    connect(txtStockNo, &QLineEdit::textChanged, this, &fmSPCQ31::txtStockNo_Change);
    // A state set by the program runs the click handler like the user's click.
    connect(chkIncludeSupp, &QCheckBox::toggled, this, &fmSPCQ31::chkIncludeSupp_Click);
    connect(chkDispSupp, &QCheckBox::toggled, this, &fmSPCQ31::chkDispSupp_Click);
    // The handler returns true to keep the old page in front.
    tabPage->setSwitchHandler([this](int oldPage, int newPage) { return tabPage_Switch(oldPage, newPage); });

    connect(cmdAutoSelect, &QPushButton::clicked, this, &fmSPCQ31::cmdAutoSelect_Click);
    connect(cmdClear, &QPushButton::clicked, this, &fmSPCQ31::cmdClear_Click);
    connect(cmdSave, &QPushButton::clicked, this, &fmSPCQ31::cmdSave_Click);
    connect(cmdExportByStock, &QPushButton::clicked, this, &fmSPCQ31::cmdExportByStock_Click);
    connect(cmdRequestSheets, &QPushButton::clicked, this, &fmSPCQ31::cmdRequestSheets_Click);
    connect(cmdImportQuotes, &QPushButton::clicked, this, &fmSPCQ31::cmdImportQuotes_Click);
    connect(cmdPrintA, &QPushButton::clicked, this, &fmSPCQ31::cmdPrintA_Click);
    connect(cmdPrintB, &QPushButton::clicked, this, &fmSPCQ31::cmdPrintB_Click);
    connect(cmdPrintC, &QPushButton::clicked, this, &fmSPCQ31::cmdPrintC_Click);
    connect(cmdPrintD, &QPushButton::clicked, this, &fmSPCQ31::cmdPrintD_Click);
    connect(cmdPrintE, &QPushButton::clicked, this, &fmSPCQ31::cmdPrintE_Click);
    connect(cmdPrintF, &QPushButton::clicked, this, &fmSPCQ31::cmdPrintF_Click);
}

void fmSPCQ31::showStatus(const QString& msg) {
    status_.shown(msg);
    DispElaMsg(elaMsg, msg);
}

void fmSPCQ31::showStatusWhile(const QString& msg, std::function<bool()> holds) {
    status_.shown(msg, std::move(holds));
    DispElaMsg(elaMsg, msg);
}

void fmSPCQ31::reviewStatus() {
    status_.review(elaMsg);
}

// When the connection cannot be reopened, the user is told on the status line and in a warning
// box, and the caller must not start its action.
bool fmSPCQ31::connectionReady() {
    if (reopenIfLost(g_)) return true;
    showStatus(connectionLostText());
    msgbox::show(g_.programTitle, connectionLostText(), msgbox::Icon::Warning);
    return false;
}

// The returned callback captures this, so it must not be used after the window is gone. Excluding
// user input lets the screen repaint during the wait without letting the user start another
// action.
std::function<void(int seconds)> fmSPCQ31::lockWaiting() {
    return [this](int seconds) {
        showStatus(QStringLiteral("其他使用者正在使用相同的資料,等候中... %1 秒").arg(seconds));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void fmSPCQ31::acknowledge(const QString& msg) {
    frmSure::instance().SHOWMSG(msg, "訊息視窗", "N", nullptr, "確定", "取消", false);
}

// Must be called inside a catch handler; outside one std::current_exception yields an empty
// pointer.
void fmSPCQ31::showDbFailure(const QString& proc) {
    AppError e = errorlog::fromException(std::current_exception());
    const bool lost = locking::isConnectionLost(g_);
    // A database fault of a known kind is told in its Chinese text on the status line and in a box;
    // the driver's words go to the log only.
    if (lost || (e.fault() != DbFault::None && e.fault() != DbFault::Other)) {
        WriteErrLog(proc, e);
        const QString text = lost ? connectionLostText() : e.told();
        showStatus(text);
        msgbox::show(g_.programTitle, text, msgbox::Icon::Warning);
        return;
    }
    ShowErrLog(proc, e);
}

void fmSPCQ31::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Only gaining activation triggers the check; losing it does not.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) checkOtherBuyers();
}

void fmSPCQ31::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // loaded_ keeps formLoad to the first show, so restoring a minimised window does not reset the
    // criteria.
    if (loaded_) return;
    loaded_ = true;
    formLoad();
}

void fmSPCQ31::formLoad() {
    try {
        const QString programFile = g_.programFolder + "/" + g_.programName;
        // The tooltip with the file's date is set only when the program file exists.
        if (ChkFileExist(programFile))
            lblHead[0]->setToolTip("檔案日期:" +
                                   QFileInfo(programFile).lastModified().toString("yyyy/MM/dd HH:mm:ss"));
        lblHead[1]->setToolTip("V" + programVersion());
        // Uses the replaceable today member, so a replaced clock also drives the header date.
        lblHead[2]->setText(DBDateDisp(g_, QDateTime(today(), QTime())));
        lblStatus->setText(g_.gvUserID);
        // With no connection object the tooltip is left empty.
        lblStatus->setToolTip(g_.gvConn ? g_.gvConn->dataSource() : QString());
        lblMode->setText(QString());
        elaMsg->setCaption("V." + programVersion());
        // Painted once before the rest of the set-up.
        QCoreApplication::processEvents();
        initForm();
        // Centring comes first so a saved place, when there is one, overrides it.
        CenterForm(this);
        // Where this user left the window last time, when he moved or sized it.
        place_->restore();
    } catch (...) {
        // Any failure in the set-up is logged and shown; the window stays open with what was set
        // so far.
        ShowErrLog(g_, "Form_Load");
    }
}

void fmSPCQ31::initForm() {
    try {
        // Clearing every field also fires txtStockNo_Change, which empties the department.
        ClearFormText(this);
        const auto [first, last] = defaultPeriod(today());
        // The default period is set before offerLastCriteria runs.
        txtPODateB->setText(DBDateDisp(g_, QDateTime(first, QTime())));
        txtPODateE->setText(DBDateDisp(g_, QDateTime(last, QTime())));
        offerLastCriteria();
        initWorkingTables();
        // When the stored value differs from the checked state, this toggles the box and
        // chkIncludeSupp_Click writes the same value back.
        chkIncludeSupp->setChecked(settings::includeWinner(g_.programName));
        tabPage->setCurrentIndex(0);
        txtPODateB->setFocus();
    } catch (...) {
        ShowErrLog(g_, "InitForm");
    }
}

void fmSPCQ31::closeEvent(QCloseEvent* e) {
    try {
        // A throw while clearing the message is ignored so it cannot stop the close.
        elaMsg->setCaption(QString());
    } catch (...) {
    }
    // While cmdExit is enabled, a close request becomes the exit click and is ignored here; the
    // window then ends only through endProgram. With cmdExit disabled the close is accepted at
    // once, without the decision check.
    if (cmdExit->isEnabled()) {
        cmdExit_Click();
        e->ignore();
        return;
    }
    e->accept();
}

void fmSPCQ31::cmdExit_Click() {
    try {
        elaMsg->setCaption(QString());
    } catch (...) {
    }
    // With unsaved decisions not given up, the window stays open and the exit question is not
    // asked.
    if (!mayDropDecisions()) return;
    if (msgbox::show(g_.programTitle, "確定要離開嗎?", msgbox::Icon::Information, msgbox::Buttons::YesNo,
                     this) == msgbox::Answer::Yes) {
        // An endProgram replaced by an empty function makes "Yes" do nothing.
        if (endProgram) endProgram();
    }
}

void fmSPCQ31::chkIncludeSupp_Click() {
    try {
        // Stored on every toggle, including toggles the program makes, under the program's name.
        settings::setIncludeWinner(g_.programName, chkIncludeSupp->isChecked());
    } catch (...) {
        ShowErrLog(g_, "chkIncludeSupp_Click");
    }
}

void fmSPCQ31::elaMsg_Click() {
    elaMsg->setCaption(QString());
}

void fmSPCQ31::lblLType_Click() {
    txtLType->setText(QString());
}

void fmSPCQ31::txtStockNo_Change() {
    // The department follows the warehouse: its own department, or none once the warehouse is emptied.
    // Its name comes when the warehouse's check finds it.
    const QString w = txtStockNo->text().trimmed();
    // Example: a warehouse typed as " 01 " is trimmed to "01" and sets the department "S01"; blank
    // or spaces only clear it.
    txtDeptNo->setText(w.isEmpty() ? QString() : "S" + w);
    txtDeptName->clear();
}
