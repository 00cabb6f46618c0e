// The window program's icon, TolvaneIcon, as XPM text.
#ifndef TOLVANE_FRONTEND_WINDOW_TOLVANE_ICON_H
#define TOLVANE_FRONTEND_WINDOW_TOLVANE_ICON_H

extern const char* const tolvane_icon[];

#endif
