// The environment list: process environment, -e option, environ command.
#include "telnet/session/environ.h"

#include "telnet/session/telnet_session.h"

#include <strings.h>

#include <cstring>

// Holds no variable itself. Its links are null until ensure_head makes it point to itself, which
// is the empty list.
EnvVar g_env_head;

namespace {

void ensure_head() {
    if (!g_env_head.next) g_env_head.next = g_env_head.prev = &g_env_head;
}

// The circular list has a neighbour on both sides of every entry, so no end needs special care.
// The entry is freed, and pointers to it from env_find become invalid.
void unlink(EnvVar* e) {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    delete e;
}

}  // namespace

// Names match without regard to case, so "display" finds DISPLAY. Null means not found.
EnvVar* env_find(const char* name) {
    ensure_head();
    for (EnvVar* e = g_env_head.next; e != &g_env_head; e = e->next)
        if (strcasecmp(e->name.c_str(), name) == 0) return e;
    return nullptr;
}

void env_define(const char* name, const char* value) {
    // This call also sets up the head, which the insertion below needs.
    EnvVar* e = env_find(name);
    if (!e) {
        e = new EnvVar;
        e->prev = &g_env_head;
        e->next = g_env_head.next;
        g_env_head.next->prev = e;
        g_env_head.next = e;
    }
    // An existing entry is overwritten, including the spelling of its name, and loses its
    // ENV_REQUESTED mark.
    e->name = name;
    e->value = value;
    e->flags = ENV_EXPORTED;
}

void env_undefine(const char* name) {
    if (EnvVar* e = env_find(name)) unlink(e);
}

void env_export(const char* name, int on) {
    // Replaces all flags, so ENV_REQUESTED is dropped too; an unknown name is ignored.
    if (EnvVar* e = env_find(name)) e->flags = on ? uint32_t{ENV_EXPORTED} : 0u;
}

void env_mark_requested(const char* name) {
    if (EnvVar* e = env_find(name)) e->flags |= ENV_REQUESTED;
}

void env_clear_requested() {
    ensure_head();
    for (EnvVar* e = g_env_head.next; e != &g_env_head; e = e->next) e->flags &= ~ENV_REQUESTED;
}

void env_clear() {
    ensure_head();
    while (g_env_head.next != &g_env_head) unlink(g_env_head.next);
}

// Empties the list first, so it must run before env_load_option or the option's variables would be
// lost.
void env_load_process(char** environment) {
    env_clear();
    for (char** p = environment; p && *p; ++p) {
        const char* entry = *p;
        if (entry[0] == '\0' || entry[0] == '=' || entry[0] == ' ') continue;
        const char* eq = std::strchr(entry, '=');
        if (!eq) continue;
        // Any length: Debian's LS_COLORS alone is past 1 KiB.
        std::string name(entry, eq);
        env_define(name.c_str(), eq + 1);
        // env_define marks each entry as exported, so the mark is taken off again here.
        env_find(name.c_str())->flags = 0;
    }
    // These two are exported if present, and environOffered then makes telnet_open offer the
    // environment option on a telnet port.
    for (const char* shared : {"DISPLAY", "PRINTER"}) {
        if (env_find(shared)) {
            g_session.environOffered = 1;
            env_export(shared, 1);
        }
    }
}

void env_load_option(const char* text) {
    // NAME=VALUE pairs separated by ';', split as strtok would: empty
    // fields are skipped, a name without a value ends the list.
    std::string work(text ? text : "");
    char* save = nullptr;
    char* name = strtok_r(work.data(), "=", &save);
    while (name) {
        // Only ';' ends a value, so "A=x=y;B=2" defines A as "x=y" and B as "2".
        char* value = strtok_r(nullptr, ";", &save);
        if (!value) break;
        env_define(name, value);
        name = strtok_r(nullptr, "=", &save);
    }
}
