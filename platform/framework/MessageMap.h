// Message maps, as the application's classes declare them: a table per class of the
// messages it handles, searched most derived first. Shared by every form of the
// framework.
#pragma once

#include "WinTypes.h"

// A handler is a plain function pointer that takes its target as CCmdTarget*; each entry macro
// below casts it back to ThisClass, so an entry belongs only in the map of the class it names.
class CCmdTarget;
using MessageHandler = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
// One row of a map; a row with a null handler ends the table, which is how END_MESSAGE_MAP
// terminates it.
struct MessageMapEntry {
    UINT message;
    UINT code; // notification code for WM_COMMAND
    int id;    // control id for WM_COMMAND, 0 otherwise
    MessageHandler handler;
};
// Links a class's table to its base class's map; the chain ends at CCmdTarget, whose base is null.
struct MessageMap {
    const MessageMap* base;
    const MessageMapEntry* entries;
};

// Anything with a message map: windows and the application.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // Finds the handler in the maps, most derived first; false when none handles it.
    bool Dispatch(UINT message, UINT code, int id, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    // Each class with a map hides this static with its own, so TheBaseClass::GetThisMessageMap in
    // BEGIN_MESSAGE_MAP finds the nearest base's map by name lookup.
    static const MessageMap* GetThisMessageMap();
    // Virtual so that Dispatch, reached through a base pointer, starts at the most derived class's
    // map.
    virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
};

// Goes in the class body and leaves the members after it protected.
#define DECLARE_MESSAGE_MAP()                                                                                          \
protected:                                                                                                             \
    static const MessageMap* GetThisMessageMap();                                                                      \
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }

// A map without entries (CDialog's) names ThisClass nowhere.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                         \
    const MessageMap* theClass::GetThisMessageMap()                                                                    \
    {                                                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                                                   \
        using TheBaseClass = baseClass;                                                                                \
        static const MessageMapEntry entries[] = {

// Closes the rows with the null-handler row and builds the map once, as a function-local static,
// linked to the base's map; BEGIN_MESSAGE_MAP opens the braces this closes, so the two are always
// used as a pair.
#define END_MESSAGE_MAP()                                                                                              \
    {0, 0, 0, nullptr}                                                                                                 \
    }                                                                                                                  \
    ;                                                                                                                  \
    static const MessageMap map = {TheBaseClass::GetThisMessageMap(), entries};                                        \
    return &map;                                                                                                       \
    }

// Code and id are 0, the values Dispatch derives for any message other than WM_COMMAND.
#define ON_WM_PAINT()                                                                                                  \
    {WM_PAINT, 0, 0, [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->OnPaint(); return 0; }},
// The timer id arrives in wParam and is passed on to OnTimer.
#define ON_WM_TIMER()                                                                                                  \
    {WM_TIMER, 0, 0, [](CCmdTarget* w, WPARAM id, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->OnTimer(id); return 0; }},
// The icon handle OnQueryDragIcon returns travels back as the message's LRESULT.
#define ON_WM_QUERYDRAGICON()                                                                                          \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT {                                                  \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(w)->OnQueryDragIcon());                              \
     }},
// Matches only WM_COMMAND with BN_CLICKED and this control id; the member takes no arguments and
// the result is 0.
#define ON_BN_CLICKED(id, memberFxn)                                                                                   \
    {WM_COMMAND, BN_CLICKED, id, [](CCmdTarget* w, WPARAM, LPARAM) -> LRESULT { (static_cast<ThisClass*>(w)->*(memberFxn))(); return 0; }},
// The same row as ON_BN_CLICKED, so a command arriving with any other notification code does not
// reach it.
#define ON_COMMAND(id, memberFxn) ON_BN_CLICKED(id, memberFxn)
// The member receives both parameters, and its return value becomes the message's result.
#define ON_MESSAGE(message, memberFxn)                                                                                 \
    {message, 0, 0, [](CCmdTarget* w, WPARAM wParam, LPARAM lParam) -> LRESULT {                                          \
         return (static_cast<ThisClass*>(w)->*(memberFxn))(wParam, lParam);                                            \
     }},
