#pragma once
// The 帮助 menu: the help window's text and the about box.
#include "text.h"

class Dialogs;
class HelpWindow;

Text helpText();
Text aboutText();
void showHelp(HelpWindow& window);
void showAbout(Dialogs& dialogs);
