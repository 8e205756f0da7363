#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/instance_guard.h"
#include "app/platform.h"
#include "app/steady_clock.h"
#include "app/window_run.h"
#include "linux/message_box.h"
#include "linux/sleep_inhibitor.h"
#include "linux/termination_signals.h"
#include "linux/tmform.h"
#include "linux/ui_thread.h"

namespace kr29 {
int RunProgram(int argc, char** argv, const AttachDevices& attach) {
  QApplication app(argc, argv);
  // The program ends when its main window closes, not when its last box does.
  QApplication::setQuitOnLastWindowClosed(false);
  // Every window of the program, its boxes and the demo's control window included.
  QApplication::setWindowIcon(ProgramIcon());
  // The toolkit's own texts (standard buttons and the like) in Russian, as the rest of the
  // program, whatever the system's language. Where the translation is not installed the
  // boxes name their buttons themselves.
  QTranslator toolkit_texts;
  if (toolkit_texts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&toolkit_texts);
  }
  TerminationSignals close_on_signal;

  ProgramState S;
  SteadyClock clock;
  S.SystemClock = &clock;
  if (!TakeInstance(S, [](const Text& text, const Text& title) {
        ShowOwnerlessMessageBox(text, title, MessageIcon::Error);
      })) {
    return 0;
  }

  {
    SleepInhibitor keep_awake;
    S.UpdateEvents = &keep_awake;
    RunWindow<TMForm, QtUiThread>(S, attach, [](TMForm& form) {
      form.show();
      QApplication::exec();
    });
    S.UpdateEvents = nullptr;
  }
  ReleaseInstance(S);
  return 0;
}

}  // namespace kr29
