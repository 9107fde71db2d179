// The settings windows (start-up, network, file-system options) are small tool windows of a
// fixed size, with a title and a close button only.
#pragma once

class QDialog;

// Gives WINDOW that shape, at the size its form was drawn at. Windows shows a tool window
// without making it the active one, so a settings window would open without the keyboard:
// Enter and Esc would reach nothing until the user clicked into it. The window therefore
// makes itself the active one each time it is shown.
void makeToolWindow(QDialog& window);
