#pragma once
// Integer to text in bases 2 to 36 (other bases count as 10). The caller's buffer
// needs 33 bytes for any unsigned value in base 2, 34 for any signed one.

char* itoa(unsigned int value, char* buffer, int base);
char* itoa(int value, char* buffer, int base);
