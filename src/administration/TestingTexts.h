#pragma once

#include <QString>

// The texts the test session and the answer sheet show, kept in one place so
// that windows and tests read the very same characters (Arabic yeh and kaf
// included, and the blanks some captions carry).
namespace TestingTexts {

// The test window caption.
inline QString windowCaption() { return QStringLiteral("صفحه اجراي تست"); }
inline QString father() { return QStringLiteral("پدر"); }
inline QString mother() { return QStringLiteral("مادر"); }
// Title shown before the start: the program's name.
inline QString banner() { return QStringLiteral("نرم افزار Velora-72"); }
// Scale legend shown before the start.
inline QString legend() { return QStringLiteral(" کاملا غلط  - تقريبا غلط -  بيشتر درست است تا غلط -  اندکي درست - تقريبا درست - کاملاً درست "); }
// Start button, and the notice below item 1.
inline QString start() { return QStringLiteral("شروع"); }
inline QString next() { return QStringLiteral("بعدي"); }
inline QString back() { return QStringLiteral("قبلي"); }
inline QString saveAndExit() { return QStringLiteral("ذخيره و خروج"); }
inline QString option1() { return QStringLiteral("کاملا غلط"); }
inline QString option2() { return QStringLiteral("تقريبا غلط"); }
inline QString option3() { return QStringLiteral("بيشتر درست است تا غلط   "); }
inline QString option4() { return QStringLiteral("اندکي درست"); }
inline QString option5() { return QStringLiteral("تقريبا درست"); }
inline QString option6() { return QStringLiteral("کاملا درست"); }
// How the instructions begin.
inline QString instructionOpening() { return QStringLiteral("عبارت زير جملاتي هستند كه ممكن است شما در توصيف پدر و مادرتان از آنها استفاده كنيد"); }
// The whole instruction paragraph shown before the start.
inline QString instructions() { return QStringLiteral("عبارت زير جملاتي هستند كه ممكن است شما در توصيف پدر و مادرتان از آنها استفاده كنيد. هر جمله را با دقت بخوانيد و مشخص كنيد كه آن جمله در دوران كودكي شما تا چه اندازه درباره پدرتان و تا چه اندازه درباره مادرتان صدق مي كرد. براي هر يك از آنها از مقياس شش درجه اي زير، از كاملا غلط تا كاملا درست، يك گزينه را انتخاب كنيد. اگر كسي جاي پدر يا مادر شما را گرفته بود، به جاي او آن شخص را در نظر بگيريد. اگر پدر يا مادر نداشته ايد، ستون او را خالي بگذاريد."); }
inline QString labelCode() { return QStringLiteral(":کد آزمودني"); }
inline QString labelFirstName() { return QStringLiteral(" :نام"); }
inline QString labelSurname() { return QStringLiteral(" :نام خانوادگي"); }
inline QString labelSex() { return QStringLiteral(" :جنس"); }
inline QString labelAge() { return QStringLiteral(" :سن"); }
inline QString labelMarital() { return QStringLiteral(" :وضعيت تاهل"); }
inline QString labelEducation() { return QStringLiteral(" :ميزان تحصيلات"); }
inline QString labelDate() { return QStringLiteral(" :تاريخ"); }
inline QString labelTime() { return QStringLiteral(" :ساعت"); }
// The code box's caption: the clinic's word for the code, in Persian only.
inline QString codePrompt(const QString &word) { return word + QStringLiteral(":"); }
inline QString codeTitleGap() { return QStringLiteral("  "); }
inline QString codeTitleTail() { return QStringLiteral("را وارد کنيد"); }
inline QString mustEnterHead() { return QStringLiteral("شما بايد "); }
inline QString mustEnterTail() { return QStringLiteral("  مورد نظر را وارد كنيد "); }
inline QString noSuchPerson() { return QStringLiteral("فردي با اين مشخصات وجود ندارد"); }
inline QString end() { return QStringLiteral("پايان"); }
inline QString sheetLegend1() { return QStringLiteral("جهت گزينه کاملاً غلط عدد1 ، گزينه تقريباً غلط عدد 2 ، گزينه بيشتر درست است تا غلط عدد 3 ، گزينه اندکي درست عدد 4"); }
inline QString sheetLegend2() { return QStringLiteral("گزينه تقريباً درست عدد 5،  گزينه کاملاً درست عدد6 و گزينه هاي بدون پاسخ عدد 0 را وارد نماييد"); }
inline QString exit() { return QStringLiteral("خروج"); }
inline QString save() { return QStringLiteral("ذخيره"); }
inline QString chooseExaminee() { return QStringLiteral("انتخاب آزمودني"); }
inline QString mustEnterNumber() { return QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"); }
inline QString chooseFirst() { return QStringLiteral("ابتدا کدآزمودني مورد نظر را وارد نموده سپس روي انتخاب آزمودني کليک كنيد"); }
inline QString saved() { return QStringLiteral("تغييرات با موفقيت ذخيره گرديد"); }

} // namespace TestingTexts
