/* Android system property read, as the library uses it. */
#ifndef HBX_PLATFORM_SYSTEM_PROPERTIES_H
#define HBX_PLATFORM_SYSTEM_PROPERTIES_H

#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif
/* Copies the property's value (at most PROP_VALUE_MAX - 1 characters and a NUL) into value
 * and returns its length; 0 and an empty string when the property is unset. */
int __system_property_get(const char* name, char* value);
#ifdef __cplusplus
}
#endif
#endif
