/*
 * Walks message maps. The base CCmdTarget map holds only the terminating row. Dispatch searches
 * the object's own map, then each base map in turn, and stops at the first row whose message
 * matches, and whose code and id also match for WM_COMMAND.
 */
#include "MessageMap.h"

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

bool CCmdTarget::Dispatch(UINT message, UINT code, int id, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageMapEntry* entry = map->entries; entry->handler != nullptr; ++entry) {
            if (entry->message == message && (message != WM_COMMAND || (entry->code == code && entry->id == id))) {
                result = entry->handler(this, wParam, lParam);
                return true;
            }
        }
    }
    return false;
}
