#include "app/Openers.h"

#include "app/WindowOpeners.h"
#include "backup/Frmbackup.h"
#include "records/FrmCode.h"
#include "reports/FrmNemudar.h"
#include "reports/FrmNemudar1.h"
#include "scoringwindow/FrmkLID.h"
#include "shell/Frm1.h"
#include "shell/exitpro.h"
#include "administration/FrmTest.h"
#include "administration/Frmpas2.h"
#include "administration/RemoteSessions.h"
#include "update/FrmUpdate.h"
#include "core/ClinicSettings.h"
#include "widgets/Twips.h"

void installOpeners()
{
    WindowOpeners &openers = windowOpeners();
    openers.test = [](QWidget &main) { openTestSession(main); };
    openers.answerSheet = [](QWidget &main) { openAnswerSheet(main); };
    openers.scoring = [](QWidget &) { FrmkLID::open(); };
    openers.update = [](QWidget &main) { FrmUpdate::open(&main); };
    openers.startupCheck = [](QWidget &main) {
        if (auto *frm1 = qobject_cast<Frm1 *>(&main))
            UpdateNotice::runStartupCheck(*frm1->Frame2);
    };
    openers.browser = [](QWidget &main) {
        auto *frm1 = qobject_cast<Frm1 *>(&main);
        return FrmCode::open(frm1 ? frm1->word() : ClinicSettings::instance().record().word) != nullptr;
    };
    FrmCode::tabletOpener() = [](QWidget *owner, const QString &code) { RemoteSessions::instance().start(owner, code); };
    FrmCode::tabletPanelOpener() = [] { RemoteSessions::instance().showPanel(); };
    FrmCode::scoringOpener() = [](const QString &code) {
        if (FrmkLID *window = FrmkLID::open())
            window->scoreExaminee(code);
    };
    openers.exitWindow = [](QWidget &, bool fromExitButton) {
        exitpro *window = exitpro::open();
        Twips::move(window, 5000, fromExitButton ? 4500 : 1500);
    };
    openers.showMain = []() -> QWidget * { return Frm1::showMain(); };
    openers.mainWindow = []() -> QWidget * { return Frm1::instance(); };
    openers.parentProfile = [](const ParentProfile &profile, QWidget *owner) { FrmNemudar1::showProfile(profile, owner); };
    openers.coupleProfile = [](const CoupleProfile &profile, QWidget *owner) { FrmNemudar::showProfile(profile, owner); };
    exitpro::backupWindow() = [] { Frmbackup::open(); };
    openers.backup = [](QWidget &) { Frmbackup::open(false); };
}
