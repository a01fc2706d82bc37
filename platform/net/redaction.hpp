#pragma once

#include <span>
#include <string>

namespace platform {

/// `text` with every run of 12 or more consecutive characters of a non-empty secret replaced by
/// "REDACTED" (a secret shorter than 12 characters only where it shows whole). Used on every
/// message that may carry a request's URL or a server's words, so that an API key, or enough of
/// it to matter, never ends up in an exception text or a log line.
///
/// A server may echo a key in another spelling than it was sent, so the text is read the way
/// such spellings decode: percent-escapes in either hex case, once or twice over ("+" for a
/// space), UTF-8, and HTML character references (decimal, hexadecimal, and the named ones of
/// ASCII punctuation and of Latin-1, Latin Extended-A and Greek letters); control characters
/// (C0, DEL, C1: a NUL or a line break slipped in anywhere) are passed over, and letters compare
/// in either case, ASCII and non-ASCII alike. Any mix of these is masked whole, escapes and
/// interleaved characters included. Masking a text that differs from a key only in case is the
/// price of never showing the key. Takes time in proportion to the length of `text`.
///
/// The text is read as it stands and, where it holds "%" or "+", also unescaped once and twice,
/// so that a stray "%" before a raw echo cannot hide it. An escaped echo right after an escape
/// left open ("%" or "%2" just before it) may still lose its first one or two characters into
/// that escape; the rest of it is masked when twelve or more characters remain.
std::string redactSecrets(std::string text, std::span<const std::string> secrets);

}  // namespace platform
