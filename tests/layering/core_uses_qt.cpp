// Must not build: core is plain C++.
#include <QString>
QString f() { return {}; }
