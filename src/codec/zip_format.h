// The ZIP format as the stub, the builder and the tests read and write it:
// record signatures and sizes, general-purpose flag bits, extra-field ids
// and compression methods.  Each fact lives here once.
//
// Sizes come in two names: NAME_Size is the whole record, its 4-byte
// signature included, as the builder writes it and finds it in a file;
// NAME_Rest is what follows the signature, as the stub's walker reads a
// record after it has matched the signature.
//
// The stub never compares against the whole-signature values below: its
// image must not hold a ZIP signature that a reader scanning the
// self-extractor could take for the archive's (it assembles its signatures
// at start-up, see AssembleSignatures).  They are for the builder and the
// tests.
//
// Windows-free and free of code but for IsSupportedMethod.  It sits with the
// codec, the lowest layer that knows ZIP, so that every layer above and the
// builder can include it.
#pragma once

#include "../rt/rt.h"

// --- Record signatures, as little-endian 32-bit values ("PK" and two bytes).
const u32 kSignatureSize = 4;
const u32 kLocalHeaderSig = 0x04034b50;     // "PK\3\4"
const u32 kCentralRecordSig = 0x02014b50;   // "PK\1\2"
const u32 kEndRecordSig = 0x06054b50;       // "PK\5\6"
const u32 kDescriptorSig = 0x08074b50;      // "PK\7\8", also the spanning marker at a set's start
const u32 kZip64EndRecordSig = 0x06064b50;  // "PK\6\6"
const u32 kZip64LocatorSig = 0x07064b50;    // "PK\6\7"
const u32 kDigitalSignatureSig = 0x05054b50;  // "PK\5\5", may close a central directory

// --- Fixed record sizes: with the signature (Size) and behind it (Rest).
const u32 kLocalHeaderSize = 30;
const u32 kLocalHeaderRest = 26;
const u32 kCentralRecordSize = 46;
const u32 kCentralRecordRest = 42;
const u32 kEndRecordSize = 22;
const u32 kEndRecordRest = 18;
const u32 kZip64LocatorSize = 20;
const u32 kZip64LocatorRest = 16;
// The ZIP64 end record: signature, an 8-byte length of what follows that
// length, then at least 44 bytes of fields.
const u32 kZip64EndLengthSize = 8;
const u32 kZip64EndRecordMinSize = 56;
const u32 kZip64EndRecordMinRest = kZip64EndRecordMinSize - kSignatureSize - kZip64EndLengthSize;
// A data descriptor after an entry's data, signature included: CRC-32 and
// 4-byte sizes, or 8-byte sizes for an entry with a ZIP64 field.
const u32 kDescriptorSize = 16;
const u32 kZip64DescriptorSize = 24;
const u32 kSpanMarkerSize = 4;
// The traditional encryption header in front of an encrypted entry's data.
const u32 kEncryptionHeaderSize = 12;
static_assert(kLocalHeaderSize == kSignatureSize + kLocalHeaderRest, "local header");
static_assert(kCentralRecordSize == kSignatureSize + kCentralRecordRest, "central record");
static_assert(kEndRecordSize == kSignatureSize + kEndRecordRest, "end record");
static_assert(kZip64LocatorSize == kSignatureSize + kZip64LocatorRest, "ZIP64 locator");
static_assert(kZip64EndRecordMinRest == 44, "ZIP64 end record fields");

// A 32-bit size or offset holding this takes its value from the ZIP64
// extra field; the largest value a 32-bit field carries itself is one less.
const u32 kZip64Marker = 0xFFFFFFFF;
// The version needed to extract an entry or archive that uses ZIP64.
const u16 kZip64Version = 45;

// --- General-purpose flag bits.
const u16 kFlagEncrypted = 0x0001;
const u16 kFlagLzmaEndMarker = 0x0002;      // a method 14 stream ends with an end marker
const u16 kFlagDescriptor = 0x0008;         // sizes and CRC-32 follow the data
const u16 kFlagStrongEncryption = 0x0040;
const u16 kFlagUtf8Name = 0x0800;           // the name (and comment) is UTF-8
const u16 kFlagMaskedHeaders = 0x2000;      // local header values hidden (central directory encryption)

// --- Extra fields: each a 2-byte id, a 2-byte data length and the data.
const u32 kExtraHeaderSize = 4;
// ZIP64: the uncompressed size, the compressed size, ... each present only
// when its 32-bit field holds kZip64Marker.
const u16 kZip64ExtraId = 0x0001;
const u32 kZip64SizesLength = 16;           // uncompressed and compressed size
// Unicode Path: a version byte (1), the CRC-32 of the raw name it stands
// for, then the name in UTF-8.
const u16 kUnicodePathId = 0x7075;
const u32 kUnicodePathHeader = 5;
const u8 kUnicodePathVersion = 1;
// AES: a 2-byte version (1, or 2 when the CRC field is left 0), the vendor
// id "AE", the strength byte and the real compression method.
const u16 kAesExtraId = 0x9901;
const u32 kAesExtraRest = 7;                // the field's data, behind its id and length
const u16 kAesVersionCrc = 1;
const u16 kAesVersionNoCrc = 2;

// --- Compression methods.
const u16 kMethodStored = 0;
const u16 kMethodDeflated = 8;
const u16 kMethodLzma = 14;
const u16 kLzmaVersionNeeded = 63;          // version needed to extract LZMA entries
const u16 kMethodAes = 99;                  // AES-encrypted; the real method is in the AES extra field

// True for a method the stub unpacks; the builder refuses the others.
inline bool IsSupportedMethod(u16 method) {
  return method == kMethodStored || method == kMethodDeflated || method == kMethodLzma;
}
