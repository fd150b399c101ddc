#pragma once

class QWidget;

// A fixed single border and a caption, without minimise, maximise or close
// buttons: the login window and the message and input boxes. Qt tells the
// window manager only which functions such a window allows; here the frame's
// decorations go into the same hint, so that managers that draw the frame
// from it leave the buttons out. A manager that offers minimising anyway
// (Openbox draws every button) gets the window back at once, as it would be
// lost: the login window has no task bar entry to come back from.
// Call once, before the window is first shown.
void KeepFixedDialogFrame(QWidget *window);

// The narrowest width at which a box shows its whole title beside the
// frame's icon and buttons.
int WidthForTitle(const QWidget *window);
