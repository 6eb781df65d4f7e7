#pragma once
#include <QString>

#include "data/criteriavalue.h"

// The criteria a user worked with last, kept in his own settings so that the next start offers
// them. The period is not kept: a new start proposes its own (the coming month). A user without an
// id keeps nothing.
namespace lastcriteria {
// Keeps the fields (codes with the names they showed) under the program and the user.
void remember(const QString& program, const QString& userId, const CriteriaFields& f);
// The fields last kept for the user, the period empty; all empty when nothing was kept.
CriteriaFields recall(const QString& program, const QString& userId);
// Forgets what was kept for the user.
void forget(const QString& program, const QString& userId);
}  // namespace lastcriteria
