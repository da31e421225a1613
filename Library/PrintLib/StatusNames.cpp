/** @file
  Names of status codes as %r prints them.
**/
#include <Library/PrintLib.h>

namespace {

struct STATUS_NAME {
  RETURN_STATUS Status;
  CONST CHAR8  *Name;
};

constexpr STATUS_NAME mStatusNames[] = {
    {RETURN_SUCCESS, "Success"},
    {RETURN_LOAD_ERROR, "Load Error"},
    {RETURN_INVALID_PARAMETER, "Invalid Parameter"},
    {RETURN_UNSUPPORTED, "Unsupported"},
    {RETURN_BAD_BUFFER_SIZE, "Bad Buffer Size"},
    {RETURN_BUFFER_TOO_SMALL, "Buffer Too Small"},
    {RETURN_NOT_READY, "Not Ready"},
    {RETURN_DEVICE_ERROR, "Device Error"},
    {RETURN_WRITE_PROTECTED, "Write Protected"},
    {RETURN_OUT_OF_RESOURCES, "Out of Resources"},
    {RETURN_VOLUME_CORRUPTED, "Volume Corrupt"},
    {RETURN_VOLUME_FULL, "Volume Full"},
    {RETURN_NO_MEDIA, "No Media"},
    {RETURN_MEDIA_CHANGED, "Media changed"},
    {RETURN_NOT_FOUND, "Not Found"},
    {RETURN_ACCESS_DENIED, "Access Denied"},
    {RETURN_NO_RESPONSE, "No Response"},
    {RETURN_NO_MAPPING, "No mapping"},
    {RETURN_TIMEOUT, "Time out"},
    {RETURN_NOT_STARTED, "Not started"},
    {RETURN_ALREADY_STARTED, "Already started"},
    {RETURN_ABORTED, "Aborted"},
    {RETURN_ICMP_ERROR, "ICMP Error"},
    {RETURN_TFTP_ERROR, "TFTP Error"},
    {RETURN_PROTOCOL_ERROR, "Protocol Error"},
    {RETURN_INCOMPATIBLE_VERSION, "Incompatible Version"},
    {RETURN_SECURITY_VIOLATION, "Security Violation"},
    {RETURN_CRC_ERROR, "CRC Error"},
    {RETURN_END_OF_MEDIA, "End of Media"},
    {RETURN_END_OF_FILE, "End of File"},
    {RETURN_INVALID_LANGUAGE, "Invalid Language"},
    {RETURN_COMPROMISED_DATA, "Compromised Data"},
    {RETURN_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
    {RETURN_WARN_DELETE_FAILURE, "Warning Delete Failure"},
    {RETURN_WARN_WRITE_FAILURE, "Warning Write Failure"},
    {RETURN_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
    {RETURN_WARN_STALE_DATA, "Warning Stale Data"},
};

}  // namespace

extern "C" CONST CHAR8 *
EfiStatusName (IN RETURN_STATUS Status)
{
  for (const STATUS_NAME &Entry : mStatusNames) {
    if (Entry.Status == Status) {
      return Entry.Name;
    }
  }

  return nullptr;
}
