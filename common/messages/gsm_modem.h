// The GSM modem on a serial line: AT start-up, and each SMS sent as an SMS-SUBMIT in PDU
// mode to the [SMS_NN] recipients. The agent and the editor's test SMS both run it.
#pragma once

#include "common/config/ini_structure.h"

#include <atomic>
#include <cstddef>
#include <string>

// What the modem works with. The agent keeps Config and Trace and points RecordOpenFailure
// at its event log (event 99); the editor points Config at its edited copy.
struct GSM_BINDING {
    const INI_STRUCTURE* Config = &INI;
    int (*Trace)(const char* text) = nullptr; // null: DebugPrint
    void (*RecordOpenFailure)(const char* text) = nullptr;
};
extern GSM_BINDING GsmBinding;

constexpr std::size_t SMS_PDU_SIZE = 300;
constexpr std::size_t SMS_MAX_SEPTETS = 160;
constexpr std::size_t MODEM_BUFFER_SIZE = 1524;

// One SMS-SUBMIT as sent, before it is written as hexadecimal text.
struct SMS_PDU {
    BYTE Bytes[SMS_PDU_SIZE];
    std::size_t Length = 0;     // all bytes
    std::size_t SmscLength = 0; // the leading SMS-centre part
    bool Cut = false;           // the text did not fit one SMS and was cut
};

// The only number form the modem sends to: "+" and 1-20 digits.
bool IsInternationalNumber(const char* number);

// Builds the PDU for text to number through centre; false when centre or number is not an
// international number ("+" and 1-20 digits).
bool BuildSmsPdu(const char* centre, const char* number, const char* text, SMS_PDU& pdu);

// Set while an SMS is being sent; a second SMS action waits for it.
extern std::atomic<bool> GsmSending;

// Opens and initialises the modem: 0 ok, 99 SMS not allowed, 1 port not opened, 2 no answer
// to "AT", 3 none to "ATZ", 4 SMS centre refused, 5 PDU mode refused.
int GSM_InitApplication();
bool GsmInitialised();
void GSM_Close();
// Sends text to every recipient with a name: 0, 1 when the modem cannot be initialised,
// 3 when a recipient failed (the others are still sent to).
int GSM_SendSMS(const char* text, const INI_SMS* recipients);
// GSM_SendSMS to the configured recipients with the sending flag set; a null text does
// nothing.
void SendSmsText(const char* text);

bool ModemWrite(const void* bytes, std::size_t count);
void ModemRead();
// Waits up to ms for text in the modem's answer: 0 when it came (or, for a virtual modem,
// whatever came), 1 otherwise.
int WaitModemAnswer(const char* text, int ms);
