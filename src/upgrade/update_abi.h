/* The contract between the upgrade tool and its plug-in libraries, as plain C
 * so that neither side depends on the other's compiler settings, standard
 * library or exception model.
 *
 * A plug-in exports two functions, looked up by name:
 *
 *   int32_t VMD_GetVersion(void);             the version of this contract: 2
 *   VmdUpdates* VMD_GetUpdates(void);         the library's step list, the same every call
 *
 * The list and its steps belong to the plug-in: it builds them when the
 * library is loaded and frees them when it is unloaded. The tool only reads
 * them and writes `CurrentVersion`.
 *
 * Calls in either direction report failure by returning non-zero after they
 * handed the message to the caller's `VmdError` sink; no exception crosses the
 * boundary. Texts are UTF-8 and live for the duration of the call only.
 */
#ifndef VOR_UPGRADE_UPDATE_ABI_H
#define VOR_UPGRADE_UPDATE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VMD_INTERFACE_VERSION 2

/* How a failure is to be shown: a user error (a refusal with a message) or
 * any other error. */
enum { VMD_USER_ERROR = 1, VMD_OTHER_ERROR = 2 };

/* Where the callee of a call puts its failure. */
typedef struct VmdError {
    void* Self;
    void (*Set)(void* aSelf, int32_t aKind, const char* aText);
} VmdError;

/* Receives the rows of a query one by one; a null cell is a null value. */
typedef struct VmdRowSink {
    void* Self;
    void (*Row)(void* aSelf, int32_t aCount, const char* const* aCells);
} VmdRowSink;

/* The step's transaction, started by the tool before the step runs. */
typedef struct VmdTransaction {
    void* Self;
    int32_t (*Commit)(void* aSelf, int32_t aStartNew, const VmdError* aError);
    int32_t (*StartTransaction)(void* aSelf, const VmdError* aError);
    int32_t (*InTransaction)(void* aSelf);
    int32_t (*Query)(void* aSelf, const char* aSQL, const VmdRowSink* aRows, const VmdError* aError);
} VmdTransaction;

/* The tool's side of one step run. */
typedef struct VmdUpdateContext {
    void* Self;
    const VmdTransaction* (*GetTransaction)(void* aSelf);
    int32_t (*ExecuteScript)(void* aSelf, const char* aScript, const VmdError* aError);
    int32_t (*ExecuteXMLScript)(void* aSelf, const char* aXML, const VmdError* aError);
    int32_t (*ExecuteXMLFile)(void* aSelf, const char* aFileName, const VmdError* aError);
} VmdUpdateContext;

/* One step: the version it brings the database to, its work and its pre-check. */
typedef struct VmdUpdate {
    void* Self;
    int32_t Version;
    int32_t (*DoExecute)(void* aSelf, const VmdUpdateContext* aContext, const VmdError* aError);
    int32_t (*DoCheck)(void* aSelf, const VmdUpdateContext* aContext, const VmdError* aError);
} VmdUpdate;

/* A plug-in's step list, in version order. */
typedef struct VmdUpdates {
    const char* Name;          /* shown in the tool's output */
    const char* RegistryName;  /* section of the version record in the database registry */
    const char* RegistryValue; /* key of the version record in that section */
    int32_t MaxSupportedVersion;
    int32_t CurrentVersion; /* written by the tool: 0 absent, -1 login error, -2 no registry */
    int32_t Count;
    const VmdUpdate* const* Items;
} VmdUpdates;

typedef int32_t (*VmdGetVersionFunc)(void);
typedef VmdUpdates* (*VmdGetUpdatesFunc)(void);

#ifdef __cplusplus
}
#endif

#endif
