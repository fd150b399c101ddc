#pragma once

#include "Currency.h"

#include <QString>
#include <QVariant>

// A member level's rate (tblStep.等级打折率) is the share of the price its
// members pay: a fraction from 0 to 1, so 九五折 is 0.95. A shop that types 95
// for 九五折 would charge 95 times the price; the level editor, import and
// the sale all refuse a rate outside 0 to 1 with the same words.

// What a person is told about a rate outside 0 to 1.
QString RateRuleText();

// Empty when rate (a Currency, or null for a level without a rate yet) may be
// stored; otherwise RateRuleText().
QString RateProblem(const QVariant &rate);
bool IsValidRate(const Currency &rate);
