#include "ui/results/frmDirParent.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>
#include <limits>

#include "common/errors.h"
#include "platform/toolkit/controls.h"
#include "platform/toolkit/image_list.h"
#include "platform/toolkit/path_text.h"
#include "platform/toolkit/twips.h"
#include "ui/common/dialog_exchange.h"

namespace varnick {

using toolkit::place;

namespace {

constexpr TrapStyle kTrap = TrapStyle::Other;

// The client area as designed.
constexpr int kClientWidth = 10215;
constexpr int kClientHeight = 3195;
// Twips between two labels of the row, and beyond the last selected one to the frame.
constexpr int kLabelGap = 50;
constexpr int kFrameMargin = 10;
// The band of the window that the row scrolls in: from the frame's left edge to the window's
// right margin, down to the check boxes (its scroll bar, when the row is too long, included).
constexpr int kBandLeft = 840;
constexpr int kBandTop = 945;
constexpr int kBandRightMargin = 120;
constexpr int kBandBottom = 1500;
// Where the frame and the row begin, within the band.
constexpr int kShapeLeft = 900 - kBandLeft;
constexpr int kShapeTop = 960 - kBandTop;
constexpr int kShapeHeight = 315;
constexpr int kRowLeft = 1020 - kBandLeft;
constexpr int kRowTop = 1020 - kBandTop;

// A value of -1 leaves a box as designed.
constexpr int32_t kAsDesigned = -1;

QCheckBox* checkBox(QWidget* parent, const QString& caption, int left, int top, int width,
                    int height) {
    auto* box = new QCheckBox(caption, parent);
    // This font can draw a caption wider than the design allows: the box takes what it needs.
    place(box, left, top, std::max(width, toolkit::twips(box->sizeHint().width())), height);
    box->setChecked(true);
    return box;
}

}  // namespace

frmDirParent::frmDirParent() : Form(QStringLiteral("frmDirParent")) {
    setBorder(toolkit::Border::FixedDialog);
    setCaption(QStringLiteral("Choose directory components"));
    setClientSize(kClientWidth, kClientHeight);

    Label1 = new QLabel(
        QStringLiteral(
            "Click on one of the components of the below directory to change the selection."),
        this);
    toolkit::setBold(Label1);
    place(Label1, 60, 180, 7815, 375);

    Image1 = new QLabel(this);
    Image1->setPixmap(toolkit::programPicture(QStringLiteral("DirParent")));
    place(Image1, 180, 900, 360, 345);

    // A path too long for the window scrolls sideways in its band, so that every component can
    // be reached while the window keeps its size (and its place on the screen).
    picComponents = new QScrollArea(this);
    picComponents->setFrameShape(QFrame::NoFrame);
    picComponents->setFocusPolicy(Qt::NoFocus);
    picComponents->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    picComponents->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    picComponents->viewport()->setAutoFillBackground(false);
    place(picComponents, kBandLeft, kBandTop, kClientWidth - kBandRightMargin - kBandLeft,
          kBandBottom - kBandTop);
    auto* row = new QWidget;
    row->setAutoFillBackground(false);
    picComponents->setWidget(row);

    // The frame lies under the labels that it frames (they are created after it).
    Shape1 = new QFrame(row);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFrameShadow(QFrame::Plain);
    Shape1->setLineWidth(1);
    place(Shape1, kShapeLeft, kShapeTop, 0, kShapeHeight);

    componentLabel(0);
    fitComponentRow();

    chkMakePermanent =
        checkBox(this, QStringLiteral("Make exclusion permanent"), 3960, 1500, 2415, 315);
    chkSubDirectories =
        checkBox(this, QStringLiteral("Also exclude Sub-Directories"), 3960, 1980, 2415, 255);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cmdCancel, 3960, 2640, 1035, 375);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    place(cmdOK, 5340, 2640, 1035, 375);
    for (QPushButton* b : {cmdOK, cmdCancel}) b->setAutoDefault(false);
    setDefaultButton(cmdOK);
    setCancelButton(cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

QLabel* frmDirParent::componentLabel(int index) {
    while (static_cast<int>(labDirComponent.size()) <= index) {
        auto* label = new QLabel(picComponents->widget());
        // Names are shown as they are: no rich text, no access keys.
        label->setTextFormat(Qt::PlainText);
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        if (labDirComponent.empty()) {
            place(label, kRowLeft, kRowTop, 0, 0);
        } else {
            label->hide();
        }
        labDirComponent.push_back(label);
    }
    return labDirComponent[static_cast<size_t>(index)];
}

bool frmDirParent::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const auto it = std::find(labDirComponent.begin(), labDirComponent.end(), watched);
        if (it != labDirComponent.end()) {
            labDirComponent_Click(static_cast<int>(it - labDirComponent.begin()));
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

// Loading and activation -----------------------------------------------------------------------

void frmDirParent::Form_Load() {
    trapErrors("Form_Load", kTrap, [&] {
        mDir = gDialogText;
        if (gDialogValue1 != kAsDesigned) toolkit::setCheckValue(chkSubDirectories, gDialogValue1);
        if (gDialogValue2 != kAsDesigned) toolkit::setCheckValue(chkMakePermanent, gDialogValue2);
        mFirstActivate = true;
        centreOnScreen();
    });
}

void frmDirParent::Form_Activate() {
    if (!mFirstActivate) return;
    mFirstActivate = false;
    trapErrors("Form_Activate", kTrap, [&] {
        if (gDialogValue1 == kAsDesigned && gDialogValue2 == kAsDesigned) {
            chkSubDirectories->hide();
            chkMakePermanent->hide();
        }
        basProcessDir();
    });
}

// The component row ----------------------------------------------------------------------------

void frmDirParent::basLoadDirIntoArray() {
    trapErrors("basLoadDirIntoArray", kTrap, [&] {
        mDirComponents.clear();
        size_t start = 0;
        if (!mDir.empty() && mDir.front() == '/') {
            // The root is a component of its own.
            mDirComponents.emplace_back("/");
            start = 1;
            if (mDir.size() == 1) {
                mNumComponents = 1;
                return;
            }
        }
        // The last component runs to the end of the text: a path that ends with "/" gets an
        // empty last component.
        for (;;) {
            const size_t slash = mDir.find('/', start);
            mDirComponents.push_back(mDir.substr(start, slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        mNumComponents = static_cast<int16_t>(
            std::min<size_t>(mDirComponents.size(), std::numeric_limits<int16_t>::max()));
    });
}

void frmDirParent::placeAfterPrevious(int index) {
    const QLabel* previous = labDirComponent[static_cast<size_t>(index - 1)];
    QLabel* label = labDirComponent[static_cast<size_t>(index)];
    toolkit::setLeft(label, toolkit::leftOf(previous) + toolkit::widthOf(previous) + kLabelGap);
    toolkit::setTop(label, toolkit::topOf(previous));
    label->show();
}

void frmDirParent::basProcessDir() {
    trapErrors("basProcessDir", kTrap, [&] {
        basLoadDirIntoArray();
        mIsSeparator.clear();
        int index = 0;
        const auto addLabel = [&](const std::string& text, bool separator) {
            QLabel* label = componentLabel(index);
            label->setText(toolkit::pathText(text));
            label->adjustSize();
            if (index > 0) placeAfterPrevious(index);
            mIsSeparator.push_back(separator);
            ++index;
        };
        for (size_t i = 0; i < mDirComponents.size(); ++i) {
            const std::string& component = mDirComponents[i];
            addLabel(component, false);
            // The root "/" needs no separator after it; the last component has none.
            if (i + 1 < mDirComponents.size() && component != "/") addLabel("/", true);
        }
        basHighlightDirName(index - 1);
        // The end of a long path, where the whole path's selection ends, is in view first.
        picComponents->ensureWidgetVisible(labDirComponent[static_cast<size_t>(index - 1)],
                                           toolkit::px(kRowLeft), 0);
    });
}

void frmDirParent::fitComponentRow() {
    int right = toolkit::leftOf(Shape1) + toolkit::widthOf(Shape1);
    for (size_t i = 0; i < mIsSeparator.size(); ++i)
        right = std::max(right, toolkit::leftOf(labDirComponent[i]) +
                                    toolkit::widthOf(labDirComponent[i]) + kFrameMargin);
    QWidget* row = picComponents->widget();
    row->resize(std::max(toolkit::px(right + kShapeLeft), picComponents->viewport()->width()),
                toolkit::px(kShapeTop + kShapeHeight) + 1);
}

void frmDirParent::basHighlightDirName(int index) {
    trapErrors("basHighlightDirName", kTrap, [&] {
        mDir.clear();
        int right = toolkit::leftOf(Shape1);
        const int last = static_cast<int>(mIsSeparator.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            QLabel* label = labDirComponent[static_cast<size_t>(i)];
            if (i > 0) placeAfterPrevious(i);
            const bool selected = i <= index;
            toolkit::setBold(label, selected && !mIsSeparator[static_cast<size_t>(i)]);
            label->adjustSize();
            if (selected) {
                mDir += toolkit::pathBytes(label->text());
                right = toolkit::leftOf(label) + toolkit::widthOf(label) + kFrameMargin;
            }
        }
        toolkit::setWidth(Shape1, std::max(right - toolkit::leftOf(Shape1), 0));
        fitComponentRow();
    });
}

void frmDirParent::labDirComponent_Click(int index) {
    trapErrors("labDirComponent_Click", kTrap, [&] {
        if (index < 0 || index >= static_cast<int>(mIsSeparator.size())) return;
        // A "/" between two components selects the component before it.
        if (mIsSeparator[static_cast<size_t>(index)]) index = std::max(index - 1, 0);
        basHighlightDirName(index);
    });
}

// OK and Cancel --------------------------------------------------------------------------------

void frmDirParent::cmdOK_Click() {
    trapErrors("cmdOK_Click", kTrap, [&] {
        gDialogText = mDir;
        gDialogValue1 = toolkit::checkValue(chkSubDirectories);
        gDialogValue2 = toolkit::checkValue(chkMakePermanent);
        mDirComponents.clear();
        toolkit::Windows::unload(this);
    });
}

void frmDirParent::setCancelled() {
    gDialogText.clear();
    gDialogValue1 = 0;
    gDialogValue2 = 0;
}

void frmDirParent::cmdCancel_Click() {
    // Errors here are ignored: the dialog closes in any case.
    try {
        setCancelled();
        mDirComponents.clear();
    } catch (...) {
    }
    toolkit::Windows::unload(this);
}

void frmDirParent::formQueryUnload(bool& cancel) {
    (void)cancel;
    setCancelled();
    mDirComponents.clear();
}

}  // namespace varnick
