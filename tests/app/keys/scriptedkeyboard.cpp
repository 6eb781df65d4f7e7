// A scripted keyboard for the program under test. It is a Qt input plugin, loaded the way any
// keyboard plugin is (QT_QPA_GENERIC_PLUGINS=spcq31keys:<script>), so the program runs unchanged
// and carries no hook of its own. It types into the program's windows as they appear.
//
// The script is a list of steps separated by ";":
//   <objectName>=<keys>  wait until that top-level window shows, then type the keys
//   box=<keys>           wait for the next modal message box, then type the keys
//   box*=<keys>          the same for every box from here on
//   stdin                wait for a line on standard input
// Keys are separated by blanks, each as QKeySequence reads it ("Alt+Z", "Y", "Return").
// Every window and box met is reported on standard error ("spcq31keys: box: <text>").
#include <unistd.h>
#include <QApplication>
#include <QGenericPlugin>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

struct Step {
    QString target;  // an object name, "box" or "stdin"
    QStringList keys;
    bool repeat = false;
};

void report(const QString& text) {
    QString t = text;
    t.replace("\r\n", " / ").replace('\n', " / ");
    std::fprintf(stderr, "spcq31keys: %s\n", t.toUtf8().constData());
    std::fflush(stderr);
}

bool ready(QWidget* w) {
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

class ScriptedKeyboard : public QObject {
  public:
    explicit ScriptedKeyboard(const QString& script) {
        for (const QString& part : script.split(';', Qt::SkipEmptyParts)) {
            Step s;
            const qsizetype eq = part.indexOf('=');
            s.target = (eq < 0 ? part : part.left(eq)).trimmed();
            if (s.target.endsWith('*')) {
                s.repeat = true;
                s.target.chop(1);
            }
            if (eq >= 0) s.keys = part.mid(eq + 1).split(' ', Qt::SkipEmptyParts);
            steps_.push_back(s);
        }
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &ScriptedKeyboard::poll);
        timer_.start();
    }

  private:
    void poll() {
        if (next_ >= steps_.size()) {
            timer_.stop();
            return;
        }
        const Step& s = steps_[next_];
        if (s.target == "stdin") {
            if (!stdinWatch_) {
                stdinWatch_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
                connect(stdinWatch_, &QSocketNotifier::activated, this, [this] {
                    char buf[256];
                    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) stdinWatch_->setEnabled(false);
                    stdinWatch_->deleteLater();
                    stdinWatch_ = nullptr;
                    report("stdin");
                    ++next_;
                });
            }
            return;
        }
        if (s.target == "box") {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!ready(box) || box == lastBox_ || !active(box)) return;
            lastBox_ = box;
            report("box: " + box->text());
            type(box, s.keys);
            if (!s.repeat) ++next_;
            return;
        }
        if (QApplication::activeModalWidget()) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != s.target || !ready(w)) continue;
            if (!active(w)) return;
            report("window: " + s.target);
            type(w, s.keys);
            ++next_;
            return;
        }
    }

    // Keys go to the active window, as a user's do: a window that is not active yet is asked to
    // become so (a click on it would do that), and typed into once it is.
    static bool active(QWidget* w) {
        if (w->isActiveWindow()) return true;
        w->activateWindow();
        return false;
    }

    // Keys go in through the window system, as a keyboard's do.
    static void type(QWidget* w, const QStringList& keys) {
        for (const QString& k : keys) {
            const QKeySequence seq = QKeySequence::fromString(k);
            if (seq.isEmpty()) {
                report("unknown key " + k);
                continue;
            }
            QTest::keyClick(w->windowHandle(), seq[0].key(), seq[0].keyboardModifiers());
        }
    }

    QList<Step> steps_;
    qsizetype next_ = 0;
    QTimer timer_;
    QPointer<QMessageBox> lastBox_;
    QSocketNotifier* stdinWatch_ = nullptr;
};

}  // namespace

class ScriptedKeyboardPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "spcq31keys.json")
  public:
    QObject* create(const QString& key, const QString& spec) override {
        if (key.compare("spcq31keys", Qt::CaseInsensitive) != 0) return nullptr;
        return new ScriptedKeyboard(spec);
    }
};

#include "scriptedkeyboard.moc"
