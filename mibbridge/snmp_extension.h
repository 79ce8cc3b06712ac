// The C interface of libmibbridge.so, as its host (mibbridged) calls it. Every record lives in
// the caller's memory: the library fills the caller's buffers and allocates nothing that the
// caller must free.
#pragma once

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SNMP_EXT_OID_MAX 128    /* components of a name or an OID value */
#define SNMP_EXT_STRING_MAX 256 /* bytes of an OCTET STRING value */

/* Request types: the SNMP PDU tags. */
#define SNMP_EXT_GET 0xA0
#define SNMP_EXT_GETNEXT 0xA1
#define SNMP_EXT_SET 0xA3

/* Error statuses of a query. */
#define SNMP_EXT_NOERROR 0
#define SNMP_EXT_NOSUCHNAME 2
#define SNMP_EXT_BADVALUE 3
#define SNMP_EXT_GENERR 5

/* Value types: ASN.1 tags. */
#define SNMP_EXT_INTEGER 0x02
#define SNMP_EXT_OCTET_STRING 0x04
#define SNMP_EXT_NULL 0x05
#define SNMP_EXT_OBJECT_ID 0x06
#define SNMP_EXT_COUNTER32 0x41
#define SNMP_EXT_GAUGE32 0x42
#define SNMP_EXT_TIMETICKS 0x43

typedef struct {
    uint32_t Length; /* components in use */
    uint32_t Ids[SNMP_EXT_OID_MAX];
} SNMP_EXT_OID;

typedef struct {
    uint8_t Type;    /* an SNMP_EXT_ type; SNMP_EXT_NULL when no value is set */
    int32_t Number;  /* INTEGER, Counter32, Gauge32, TimeTicks (the unsigned ones as bits) */
    uint32_t Length; /* bytes of String in use */
    char String[SNMP_EXT_STRING_MAX];
    SNMP_EXT_OID Oid;
} SNMP_EXT_VALUE;

typedef struct {
    SNMP_EXT_OID Name;
    SNMP_EXT_VALUE Value;
} SNMP_EXT_VARBIND;

/* The clock of the time-zero reference and the trap time stamps: milliseconds of
   CLOCK_MONOTONIC, wrapping at 2^32. */
static inline uint32_t SnmpExtensionTicks(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

/* Keeps timeZeroReference (SnmpExtensionTicks), hands out the trap event (an
   eventfd that is readable while traps wait; the library closes it in SnmpExtensionClose) and
   the supported view, and starts the worker. Always answers 1. */
int SnmpExtensionInit(uint32_t timeZeroReference, int* trapEvent, SNMP_EXT_OID* supportedView);

/* Resolves the bindings in order; their names and values are rewritten in place. Always
   answers 1; the outcome is in errorStatus and errorIndex (counted from 1, 0 without error). */
int SnmpExtensionQuery(uint8_t requestType, SNMP_EXT_VARBIND* bindings, uint32_t count,
                       int32_t* errorStatus, int32_t* errorIndex);

/* Hands out the oldest waiting trap: 1 with a trap, 0 when none is left. The trap carries no
   bindings (bindingCount becomes 0). timeStamp is in milliseconds since Init. */
int SnmpExtensionTrap(SNMP_EXT_OID* enterprise, int32_t* genericTrap, int32_t* specificTrap,
                      uint32_t* timeStamp, uint32_t* bindingCount);

/* Stops and joins the worker, then unmaps the block and closes the trap event. */
void SnmpExtensionClose(void);

#ifdef __cplusplus
}
#endif
