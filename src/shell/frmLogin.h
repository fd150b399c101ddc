#pragma once

// Creates and shows the login window; the splash calls it.
void ShowLoginWindow();
