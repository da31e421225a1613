/** @file
  Settings of the default image: every setting as built.
**/
#ifndef PCD_VARIANT_H_
#define PCD_VARIANT_H_

constexpr PCD_SETTINGS
PcdVariantSettings (IN PCD_SETTINGS Settings)
{
  return Settings;
}

#endif
