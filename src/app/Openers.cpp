#include "app/Openers.h"

#include "scoring/FrmkLID.h"
#include "shell/Frm1.h"
#include "testing/FrmTest.h"
#include "testing/Frmpas2.h"
#include "update/FrmUpdate.h"

void installOpeners()
{
    Frm1::Openers &openers = Frm1::openers();
    openers.test = [](Frm1 &main) { openTestSession(main); };
    openers.answerSheet = [](Frm1 &main) { openAnswerSheet(main); };
    openers.scoring = [](Frm1 &) { FrmkLID::open(); };
    openers.update = [](Frm1 &main) { FrmUpdate::open(&main); };
    openers.startupCheck = [](Frm1 &main) { UpdateNotice::runStartupCheck(main); };
}
