#include "app/Openers.h"

#include "backup/Frmbackup.h"
#include "records/FrmCode.h"
#include "scoringwindow/FrmkLID.h"
#include "shell/Frm1.h"
#include "shell/exitpro.h"
#include "administration/FrmTest.h"
#include "administration/Frmpas2.h"
#include "update/FrmUpdate.h"
#include "widgets/Twips.h"

void installOpeners()
{
    Frm1::Openers &openers = Frm1::openers();
    openers.test = [](Frm1 &main) { openTestSession(main); };
    openers.answerSheet = [](Frm1 &main) { openAnswerSheet(main); };
    openers.scoring = [](Frm1 &) { FrmkLID::open(); };
    openers.update = [](Frm1 &main) { FrmUpdate::open(&main); };
    openers.startupCheck = [](Frm1 &main) { UpdateNotice::runStartupCheck(main); };
    openers.browser = [](Frm1 &main) { return FrmCode::open(main.word()) != nullptr; };
    FrmCode::scoringOpener() = [](const QString &code) {
        if (FrmkLID *window = FrmkLID::open())
            window->scoreExaminee(code);
    };
    openers.exitWindow = [](Frm1 &, bool fromExitButton) {
        exitpro *window = exitpro::open();
        Twips::move(window, 5000, fromExitButton ? 4500 : 1500);
    };
    exitpro::backupWindow() = [] { Frmbackup::open(); };
}
