/*
 * Holds the login state and the owning pointer to the database object, handing out both by
 * reference.
 */
#include "Session.h"

#include "clsCurrentDb.h"

#include <memory>

namespace {
std::unique_ptr<clsCurrentDb> g_currentDb;
}

SessionState &Session()
{
    static SessionState state;
    return state;
}

clsCurrentDb &CurrentDb()
{
    if (!g_currentDb)
        g_currentDb = std::make_unique<clsCurrentDb>();
    return *g_currentDb;
}

void SetCurrentDb(std::unique_ptr<clsCurrentDb> db)
{
    // Destroys any object installed before, so references from earlier CurrentDb() calls dangle.
    g_currentDb = std::move(db);
}

bool HasCurrentDb()
{
    return g_currentDb != nullptr;
}

void ClearSession()
{
    SessionState &state = Session();
    state.IsLoggedIn = false;
    state.CurrentUserName.clear();
    state.CurrentUserLevel.clear();
    state.CurrentPasswordMark.clear();
    // A later CurrentDb() call would construct a new object rather than fail.
    g_currentDb.reset();
}
