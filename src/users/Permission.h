#pragma once

// Whether the logged-in user may go on with the operation guarded by code.
// Administrators always may, without a message. An ordinary user may when the
// code's decimal text stands anywhere in the permission string (a plain
// substring search); otherwise "您没有权限完成此操作!" is shown and the answer is no.
bool HasPermission(short code);
