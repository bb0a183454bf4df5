#pragma once

#include "scoring/ScoringKey.h"

#include <QStringList>

#include <map>

// 72 answers all set to `fill`, then the listed items overridden.
inline QStringList answerSet(const QString &fill, const std::map<int, QString> &overrides = {})
{
    QStringList answers;
    for (int item = 1; item <= ScoringKey::ItemCount; ++item)
        answers << fill;
    for (const auto &[item, answer] : overrides)
        answers[item - 1] = answer;
    return answers;
}
