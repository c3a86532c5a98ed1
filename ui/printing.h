#pragma once
// A document on paper: its text laid out in a given font, wrapped at the
// page's width, with the title at the head of every page and the page
// number and count at its foot. Works on any printer, a PDF file included.
#include "text.h"

#include <QString>

class QFont;
class QPrinter;

// "第 2 页，共 5 页"
QString pageFooterText(int page, int pages);

// Prints text ("\r\n" between lines) on printer; the number of pages
// printed, 0 when the printer cannot be used.
int printText(std::string_view text, const QFont& font, const QString& title, QPrinter& printer);
