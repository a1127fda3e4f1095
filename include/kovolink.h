/* kovolink: the C interface.
 *
 * Registers sales documents (invoice headers, items, instalments, coupon
 * links) in an NF-e issuer's database and derives a sale's CFOP, for C and
 * every language with a C foreign-function interface.
 *
 *   char* err = NULL;
 *   kovo_connection* db = kovo_open("sqlite:/var/lib/erp/nfe.db", &err);
 *   if (!db) { fprintf(stderr, "%s\n", err); kovo_free(err); return 1; }
 *   kovo_begin(db, &err);
 *   kovo_notas nota = {0};          // every field zero or NULL: empty
 *   nota.numero = 1001;
 *   nota.modelo = "55";
 *   ...
 *   int32_t id;
 *   if (kovo_notas_incluir(db, &nota, &id, &err) == KOVO_OK) ...
 *   kovo_commit(db, &err);
 *   kovo_close(db);
 *
 * Conventions
 * - Texts are NUL-terminated Windows-1252 (not UTF-8); NULL is the empty
 *   text. They are read during the call only. kovo_windows1252_from_utf8
 *   converts a UTF-8 text.
 * - Memory: a call holds its texts as literals inside the statement's text
 *   (no parameter is ever bound), so a huge text costs the library and the
 *   engine several times its size while the call runs: at the peak about 4
 *   times its texts on SQLite (the engine itself holds a literal three
 *   times), 3 on a PostgreSQL or Firebird server, 1 on Firebird's embedded
 *   engine, beside the host's own copy.
 * - Dates and times are doubles counting days from 30 December 1899, the
 *   fraction being the time of day (7 March 2024 18:00 is 45358.75).
 *   kovo_date_from_iso8601 reads "2024-03-07T18:00" into that count.
 * - The fields of each argument struct are the operation's arguments, in
 *   order, as listed in kovolink_args.h: INT is int32_t, TEXT const char*,
 *   AMOUNT and DATE double. Zero-initialise a struct and set what you need.
 * - Functions that can fail return a kovo_result and take `char** errptr`
 *   last. On failure, when errptr is not NULL, *errptr receives a message
 *   that the caller owns and releases with kovo_free; a message already in
 *   *errptr is released first. On success *errptr is left as it was.
 * - Every message (errptr, the error report) is Windows-1252, whatever its
 *   source: a server's localized message before or after the session's
 *   encoding is set, the client libraries' and the C library's in the
 *   host's locale, a file name. A character Windows-1252 cannot hold shows
 *   as '?'.
 * - A database error inside an operation is also shown through the error
 *   report (see kovo_set_error_report_hook), as the library's other hosts
 *   see it. After any failure of an operation, the statements it ran before
 *   the failure stay in your transaction until you roll back.
 * - Nothing is committed by the library: begin, commit and roll back are
 *   yours. Outside a transaction every statement commits on its own.
 * - A connection is used by one thread at a time. No C++ exception ever
 *   leaves this interface.
 * - In Windows the interface is exported by kovolink.dll under these names,
 *   undecorated, beside the Delphi exports: stdcall in 32 bits (KOVO_CALL,
 *   also the report hook's convention), the one convention of Win64. A C
 *   host links libkovolink.dll.a or calls GetProcAddress(dll, "kovo_open").
 *   Managed hosts (C#, Java) hold UTF-16 strings: kovo_windows1252_from_utf16
 *   and kovo_utf16_from_windows1252 convert them.
 *
 * Versions and ABI
 * - KOVO_VERSION_MAJOR/_MINOR/_PATCH are the version of this header;
 *   kovo_version() is the version of the library a program runs with.
 * - The shared library's soname carries the major version
 *   (libkovolink.so.0 for 0.x). Within one major version the ABI only
 *   grows: functions and result values are added, and nothing that exists
 *   changes its signature, layout or meaning. A binary built against an
 *   older header of the same major version runs unchanged with a newer
 *   library; treat any result other than KOVO_OK as a failure, so that a
 *   result added later is still understood.
 * - kovo_host_connection is the exception that proves it: it carries its
 *   own size and grows at its end without a new soname, the library
 *   reading an older host's record only as far as its size.
 * - The argument structs are fixed within a major version. When an
 *   operation gains an argument its struct grows, which changes its size:
 *   that raises the major version and with it the soname
 *   (libkovolink.so.1). Binaries linked against the old soname keep
 *   loading the old library, which can stay installed beside the new one
 *   (Debian: libkovolink0 beside libkovolink1); they are rebuilt against
 *   the new header to use the new argument.
 */
#ifndef KOVOLINK_H
#define KOVOLINK_H

#include <stddef.h>
#include <stdint.h>

#include "kovolink_args.h"

/* Exported from kovolink.dll by undecorated name through its .def file, so
 * the library's own build marks nothing for export. */
#if defined(_WIN32)
#if defined(KOVO_BUILDING_CAPI)
#define KOVO_API
#else
#define KOVO_API __declspec(dllimport)
#endif
#else
#define KOVO_API __attribute__((visibility("default")))
#endif

/* The calling convention of every function of this interface and of the
 * report hook: stdcall in 32-bit Windows (kovolink.dll), the platform's one
 * convention elsewhere (the Win64 DLL, Linux). */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define KOVO_CALL __stdcall
#else
#define KOVO_CALL
#endif

/* The version of this header. */
#define KOVO_VERSION_MAJOR 0
#define KOVO_VERSION_MINOR 1
#define KOVO_VERSION_PATCH 0
#define KOVO_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define KOVO_VERSION_TEXT(major, minor, patch) KOVO_VERSION_TEXT_(major, minor, patch)
/* "0.1.0" */
#define KOVO_VERSION KOVO_VERSION_TEXT(KOVO_VERSION_MAJOR, KOVO_VERSION_MINOR, KOVO_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library in use, "MAJOR.MINOR.PATCH" (static text). */
KOVO_API const char* KOVO_CALL kovo_version(void);

/* Results of the functions that can fail. */
typedef enum kovo_result {
  KOVO_OK = 0,
  /* A database error ended the operation: the database (or its driver)
   * refused a statement, or the library refused what it read (an invoice id
   * that is not free). *errptr holds the message the error report showed. */
  KOVO_DATABASE_ERROR = 1,
  /* Any other failure: a bad argument, a value that cannot be converted
   * (a non-finite amount), out of memory. No error report is shown. */
  KOVO_ERROR = 2,
  /* A database error caused by other connections' work at the same time:
   * a lock held too long (SQLite BUSY or LOCKED, a Firebird lock conflict
   * or lock timeout), an update conflict or a deadlock. Roll the
   * transaction back and run it again whole; *errptr and the error report
   * are as for KOVO_DATABASE_ERROR. From a registration call or
   * kovo_commit, run it again at once: the writer that held the invoice
   * counter has committed (the call waited for it), so the counter is
   * free. From kovo_begin, pause first, longer each time: its lock wait ran
   * out with the counter still held. On Firebird and PostgreSQL,
   * kovo_begin reserves the counter's table (PARAMETROS) for the
   * transaction, so that registrations on several connections queue at
   * their begin, each then seeing the counter the one before committed,
   * instead of racing for it; SQLite's begin takes the whole database's
   * write lock. */
  KOVO_BUSY = 3,
  /* kovo_commit only: the connection to the server broke before the answer
   * came, so the server may or may not have committed. Do not run the
   * transaction again blindly: open a new connection and look for what it
   * wrote (the invoice's NOTAS row by its id). The connection is broken:
   * close it (a rollback on it fails too). */
  KOVO_OUTCOME_UNKNOWN = 4
} kovo_result;

/* The argument structs, generated from kovolink_args.h. */
#define KOVO_C_TYPE_INT int32_t
#define KOVO_C_TYPE_TEXT const char*
#define KOVO_C_TYPE_AMOUNT double
#define KOVO_C_TYPE_DATE double
#define KOVO_C_FIELD(kind, name) KOVO_C_TYPE_##kind name;

/* Invoice header (NOTAS). */
typedef struct kovo_notas {
  KOVO_NOTAS_ARGS(KOVO_C_FIELD)
} kovo_notas;

/* Invoice item (ITENSNOTAS); idnota is the header's id. */
typedef struct kovo_itensnotas {
  KOVO_ITENSNOTAS_ARGS(KOVO_C_FIELD)
} kovo_itensnotas;

/* Instalment (CONTASNOTAS). */
typedef struct kovo_contasnotas {
  KOVO_CONTASNOTAS_ARGS(KOVO_C_FIELD)
} kovo_contasnotas;

/* Coupon link (CUPOM_NFE). */
typedef struct kovo_cupom {
  KOVO_CUPOM_ARGS(KOVO_C_FIELD)
} kovo_cupom;

/* Inputs of the sales CFOP derivation. */
typedef struct kovo_cfop {
  KOVO_CFOP_ARGS(KOVO_C_FIELD)
} kovo_cfop;

/* An open database connection. */
typedef struct kovo_connection kovo_connection;

/* Opens a connection named by `target`:
 *   sqlite:PATH                      an SQLite database file
 *   firebird:PATH                    a Firebird database, embedded engine
 *   firebird://HOST[:PORT]/PATH      a Firebird server
 *   postgresql://... (postgres://...) a PostgreSQL server, a libpq URI
 *   postgresql:KEYWORDS              the same, a libpq keyword string
 *                                    ("postgresql:host=db dbname=nfe")
 * In Windows the target is Windows-1252 like every text here, and its path
 * names the file whose name holds those characters (byte 0xE7 stands for a
 * c with cedilla in a folder's name); in Linux a path is the file system's
 * bytes (UTF-8), taken as they are, Firebird's as well as SQLite's. No
 * message shows a target's password (it is written ***).
 * Waits for a server are bounded: when the server or the network goes
 * silent, a statement, commit or rollback fails (KOVO_DATABASE_ERROR;
 * KOVO_OUTCOME_UNKNOWN for a commit) once the server has not answered
 * within its lock wait plus the network wait, "No answer from the ...
 * server within N seconds; the connection was given up"; every later call
 * on the connection then fails: close it and open a new one. The network
 * wait is 30 seconds unless the target sets it, "network_wait=SECONDS"
 * (0.1 to 3600) among its parameters: firebird://db/erp?user=U&network_wait=10,
 * postgresql://db/erp?network_wait=10. The lock wait of a connection to a
 * server is the network wait too, so no call waits for a server longer than
 * a minute by default; connecting is bounded by the network wait.
 * Returns NULL on failure, with the reason in *errptr. */
KOVO_API kovo_connection* KOVO_CALL kovo_open(const char* target, char** errptr);

/* Closes the connection (rolling back an open transaction) and frees it.
 * NULL is allowed. The handle is invalid afterwards: passing it to any
 * function of this interface again, kovo_close included, is undefined
 * behaviour, as for a pointer after free. Called from inside a call on the
 * same connection (an error report hook, a routine of the host's own
 * connection), the close waits until the outermost such call returns;
 * meanwhile every other call on the handle fails with KOVO_ERROR. */
KOVO_API void KOVO_CALL kovo_close(kovo_connection* connection);

KOVO_API kovo_result KOVO_CALL kovo_begin(kovo_connection* connection, char** errptr);
KOVO_API kovo_result KOVO_CALL kovo_commit(kovo_connection* connection, char** errptr);
KOVO_API kovo_result KOVO_CALL kovo_rollback(kovo_connection* connection, char** errptr);

/* Registers an invoice header. On KOVO_OK *idnota receives the new invoice
 * id, to pass to the item, instalment and coupon calls. On failure *idnota
 * is -1. A NULL idnota is refused (KOVO_ERROR) before anything is written. */
KOVO_API kovo_result KOVO_CALL kovo_notas_incluir(kovo_connection* connection, const kovo_notas* nota,
                                        int32_t* idnota, char** errptr);

/* Registers one invoice item. */
KOVO_API kovo_result KOVO_CALL kovo_itensnotas_incluir(kovo_connection* connection,
                                             const kovo_itensnotas* item, char** errptr);

/* Registers one instalment of an invoice. */
KOVO_API kovo_result KOVO_CALL kovo_contasnotas_incluir(kovo_connection* connection,
                                              const kovo_contasnotas* parcela, char** errptr);

/* Links an invoice to a fiscal-printer coupon. */
KOVO_API kovo_result KOVO_CALL kovo_cupom_incluir(kovo_connection* connection, const kovo_cupom* cupom,
                                        char** errptr);

/* Derives the CFOP of a sale (four digits, "9999" when no rule applies; an
 * override suffix may make it longer). Writes it NUL-terminated into
 * `buffer` when it fits in `size` bytes, or as much as fits (always
 * NUL-terminated when size > 0), and returns the length of the whole code
 * without its NUL: a result >= size means the buffer was too small. Never
 * fails; a NULL `args` derives from empty texts. */
KOVO_API size_t KOVO_CALL kovo_cfop_vendas(const kovo_cfop* args, char* buffer, size_t size);

/* The trace: every statement that connections opened afterwards send, and
 * the database error that ended a call, one JSON object per line, as the
 * tool's --trace writes them (docs/json-format.md). `path` names the file
 * (in the hosts' text, as a target); NULL or "" switches it off. Lines are
 * appended, by every thread and process that names the file; once a line
 * would take it past `limit` bytes (0: 16 MiB; at least 4096) the file
 * becomes PATH.1, replacing the previous one, and a new PATH begins.
 * Refused (the trace left as it was) when the file holds anything but
 * trace lines, or cannot be written. A connection whose database files
 * the path names is not traced. Without this call, the environment
 * variable KOVOLINK_TRACE names the file, read when the first connection
 * opens, and KOVOLINK_TRACE_LIMIT its limit in bytes. */
KOVO_API kovo_result KOVO_CALL kovo_set_trace(const char* path, int64_t limit, char** errptr);

/* Shows an error report: `caption` and `text` are NUL-terminated
 * Windows-1252. Must return (it may wait for a user) and must not unwind. */
typedef void(KOVO_CALL* kovo_error_report_hook)(void* context, const char* caption, const char* text);

/* Installs the hook that shows the error report of a database error, for
 * every later call of any thread; NULL restores the default (standard error
 * on Linux, a modal error dialog in Windows, where an unattended host
 * installs its own or kovo_error_report_silent). The failure's message
 * reaches the caller through errptr either way. */
KOVO_API void KOVO_CALL kovo_set_error_report_hook(kovo_error_report_hook hook, void* context);

/* A hook that shows nothing: kovo_set_error_report_hook(kovo_error_report_silent,
 * NULL) silences the report. */
KOVO_API void KOVO_CALL kovo_error_report_silent(void* context, const char* caption, const char* text);

/* Converts NUL-terminated UTF-8 into the library's Windows-1252 text.
 * Returns a new text that the caller releases with kovo_free, or NULL when
 * `utf8` is not UTF-8 or holds a character Windows-1252 cannot hold (a CJK
 * character, an emoji): *errptr then names it and its position. Nothing is
 * replaced or dropped silently. NULL converts to the empty text. */
KOVO_API char* KOVO_CALL kovo_windows1252_from_utf8(const char* utf8, char** errptr);

/* Converts a Windows-1252 text (a message, a stored value) to UTF-8; every
 * byte has a character. Returns a new text to release with kovo_free, or
 * NULL when out of memory. */
KOVO_API char* KOVO_CALL kovo_utf8_from_windows1252(const char* text, char** errptr);

/* The same conversions for hosts whose strings are UTF-16 (C#, Java, VB6,
 * the Windows wide-character API). kovo_windows1252_from_utf16 reads
 * NUL-terminated UTF-16 and refuses, naming it and its position, a
 * character Windows-1252 cannot hold or a surrogate without its pair.
 * kovo_utf16_from_windows1252 returns NUL-terminated UTF-16. Both return a
 * new text to release with kovo_free, or NULL with the reason in *errptr;
 * NULL converts to the empty text. */
KOVO_API char* KOVO_CALL kovo_windows1252_from_utf16(const uint16_t* utf16, char** errptr);
KOVO_API uint16_t* KOVO_CALL kovo_utf16_from_windows1252(const char* text, char** errptr);

/* Reads an ISO 8601 date, date and time, or time of day into the day count
 * of the argument structs: "2024-03-07" is 45358, "2024-03-07T18:00" (or
 * with a space for the T; seconds and their decimals optional) is
 * 45358.75, "18:00" is 0.75. A stored time keeps whole milliseconds:
 * decimals past the third must be zeros ("23:59:59.9999" is refused rather
 * than rounded into the next day). Years 0001 to 9999; a time zone is refused,
 * since the stored value has none. On KOVO_OK *date receives the count; on
 * KOVO_ERROR *errptr says what is wrong and *date is left as it was. */
KOVO_API kovo_result KOVO_CALL kovo_date_from_iso8601(const char* text, double* date, char** errptr);

/* --- The host's own connection ---------------------------------------
 *
 * A host that already holds a connection (and its transaction) hands the
 * library a record of routines over it; the operations then run every
 * statement through them, inside whatever transaction the host has open.
 * The library never begins, commits or rolls back on it: kovo_begin,
 * kovo_commit and kovo_rollback refuse such a connection, and kovo_close
 * frees only the library's handle, never the host's connection.
 *
 * Every routine takes the record's context first and returns nonzero for
 * success (on 32-bit x86 only the low byte, AL, is read). After a failure
 * the library asks `message` for the reason and raises it as a database
 * error: the error report shows it and the operation returns its failure
 * result. Texts travel as pointer plus length, Windows-1252, not
 * necessarily NUL-terminated; a text the host gives must stay readable
 * until its next routine is called. A routine must return normally: no
 * exception or longjmp may cross into the library.
 *
 * A routine (or an error report hook) may call the library again, on this
 * connection or another: each call keeps its own result, so a nested call
 * never turns the outer call's failure into success or its success into
 * failure. kovo_close on the connection being served is deferred: the
 * handle is closed and freed when the outermost call on it returns, and
 * until then every other call on it fails with KOVO_ERROR.
 *
 * On 32-bit x86 the routines are stdcall, which every host language can
 * declare (Delphi's kovolink.dll takes the very same record).
 *
 * The statements write dates as 'mm/dd/yyyy' and texts as Windows-1252
 * bytes with doubled apostrophes, and take a backslash as an ordinary
 * character. The library's own connections set their sessions so; the
 * host's connection must already be so, for every session it may run a
 * statement on:
 *   SQLite      nothing to set.
 *   Firebird    the connection's character set (isc_dpb_lc_ctype) WIN1252,
 *               or NONE; any other (UTF8) transliterates or refuses the
 *               library's bytes ("Malformed string"). Any isolation
 *               will do: under read committed a racing registration's
 *               increment of the invoice counter lands on the newest
 *               committed value (or fails with the engine's conflict), and
 *               the header's re-read of the counter fails it with KOVO_BUSY.
 *   PostgreSQL  DateStyle 'ISO, MDY' (a server set to DMY would store
 *               7 March as 3 July, and refuse 27 March),
 *               client_encoding WIN1252 and standard_conforming_strings on,
 *               from the session's start: put them in the connection's
 *               options ("options='-c DateStyle=ISO,MDY -c
 *               standard_conforming_strings=on' client_encoding=WIN1252");
 *               a SET inside a transaction is undone by its rollback.
 * The Pascal unit KovoSqlConnection (pascal/) sets or checks these when it
 * wraps an SQLDB connection. */
#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define KOVO_CALLBACK __stdcall
#else
#define KOVO_CALLBACK __attribute__((stdcall))
#endif
#else
#define KOVO_CALLBACK
#endif

/* The most of a failure message the library reads from `message`. */
#define KOVO_HOST_MESSAGE_LIMIT 65536

/* kind of a kovo_host_value */
#define KOVO_HOST_NULL 0    /* null, or the result has no row */
#define KOVO_HOST_INTEGER 1 /* in integer */
#define KOVO_HOST_FLOAT 2   /* in real */
#define KOVO_HOST_TEXT 3    /* text, length bytes */

/* One column of a result's first row, as the host fills it. Every field
 * lies at its natural alignment: 32 bytes on 32-bit x86, 40 on x86-64, in C
 * and Pascal alike. */
typedef struct kovo_host_value {
  int32_t kind;
  int32_t length;
  int64_t integer;
  double real;
  const char* text;
  int32_t reserved; /* zero */
} kovo_host_value;

/* 32 bytes on 32-bit x86, 64 on x86-64 (the size, 4 bytes of padding, seven
 * pointers): the same record for the C API and the Pascal hosts of each. */
typedef struct kovo_host_connection {
  /* sizeof(kovo_host_connection) as the host was built with it: the record
   * may grow at its end. */
  int32_t size;
  void* context;
  /* Opens the connection when it is closed; succeeds at once when open.
   * Called before every statement. */
  unsigned char(KOVO_CALLBACK* open)(void* context);
  /* Runs a statement that returns no rows. */
  unsigned char(KOVO_CALLBACK* execute)(void* context, const char* sql, int32_t length);
  /* Runs a query and stores a handle to its result, positioned on its
   * first row, in *result. Several results may be open at once, beside a
   * statement that executes. */
  unsigned char(KOVO_CALLBACK* query)(void* context, const char* sql, int32_t length,
                                      void** result);
  /* Reads the column named `name` (letter case ignored) of the result's
   * first row into *value; a result without rows reads as null. A column
   * the result lacks is a failure. */
  unsigned char(KOVO_CALLBACK* read)(void* context, void* result, const char* name,
                                     int32_t name_length, kovo_host_value* value);
  /* Closes and frees a result. Must not fail. */
  void(KOVO_CALLBACK* close)(void* context, void* result);
  /* The message of the last failure: *text and *length. It is read up to
   * its first zero byte within *length, and at most KOVO_HOST_MESSAGE_LIMIT
   * bytes. */
  void(KOVO_CALLBACK* message)(void* context, const char** text, int32_t* length);
} kovo_host_connection;

/* Wraps the host's connection. The record is copied; `context` must stay
 * valid until kovo_close. Returns NULL, with the reason in *errptr, when the
 * record is NULL, smaller than the first version, or lacks a routine. */
KOVO_API kovo_connection* KOVO_CALL kovo_open_host(const kovo_host_connection* host, char** errptr);

/* --- end of the host's own connection -------------------------------- */

/* Releases a message returned through errptr. NULL is allowed. */
KOVO_API void KOVO_CALL kovo_free(void* pointer);

#ifdef __cplusplus
}
#endif

#endif /* KOVOLINK_H */
