package com.velmora.tessara.kdmreplica;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.net.URI;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Pattern;

/**
 * Schema locations as written in {@code xsi:schemaLocation} (percent-encoded so that any text
 * survives) and the local files they may name; nothing but a local file is ever accepted.
 */
final class SchemaLocations {
    private SchemaLocations() {
    }

    /**
     * A schema location as written in {@code xsi:schemaLocation}: '%', whitespace and control
     * characters are percent-encoded (UTF-8), so any text survives. {@link #decodeLocation} undoes it.
     *
     * @throws IllegalArgumentException for a text with an unpaired surrogate
     */
    static String encodeLocation(String location) {
        StringBuilder b = new StringBuilder(location.length() + 8);
        for (int i = 0; i < location.length(); ) {
            int c = location.codePointAt(i);
            if (Character.isSurrogate((char) c) && c < 0x10000) {
                throw new IllegalArgumentException("the schema location '" + XmlNames.escape(location)
                        + "' holds an unpaired surrogate and cannot be written");
            }
            if (c == '%' || c <= 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) {
                for (byte x : new String(Character.toChars(c)).getBytes(StandardCharsets.UTF_8)) {
                    b.append('%').append(Character.toUpperCase(Character.forDigit((x >> 4) & 15, 16)))
                            .append(Character.toUpperCase(Character.forDigit(x & 15, 16)));
                }
            } else {
                b.appendCodePoint(c);
            }
            i += Character.charCount(c);
        }
        return b.toString();
    }

    /** Decodes %XX sequences (UTF-8). @throws IllegalArgumentException for a malformed one */
    static String decodeLocation(String s) {
        if (s.indexOf('%') < 0) {
            return s;
        }
        StringBuilder b = new StringBuilder(s.length());
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int i = 0; i < s.length(); ) {
            char c = s.charAt(i);
            if (c != '%') {
                b.append(c);
                i++;
                continue;
            }
            bytes.reset();
            while (i < s.length() && s.charAt(i) == '%') {
                int hi = i + 2 < s.length() ? Character.digit(s.charAt(i + 1), 16) : -1;
                int lo = i + 2 < s.length() ? Character.digit(s.charAt(i + 2), 16) : -1;
                if (hi < 0 || lo < 0) {
                    throw new IllegalArgumentException("the schema location '" + XmlNames.clip(s)
                            + "' has a malformed %-escape at character " + (i + 1));
                }
                bytes.write(hi * 16 + lo);
                i += 3;
            }
            b.append(new String(bytes.toByteArray(), StandardCharsets.UTF_8));
        }
        return b.toString();
    }

    private static final Pattern SCHEME = Pattern.compile("[A-Za-z][A-Za-z0-9+.-]*:.*", Pattern.DOTALL);

    /** Why a location is refused: each reader words the refusal its own way. */
    enum Refusal {
        /** A URL or another URI that names no local file (nothing is accessed). */
        NOT_LOCAL,
        /** A path or {@code file:} URI that is not valid (nothing is accessed). */
        INVALID,
        /** A path outside every allowed folder (nothing is accessed). */
        OUTSIDE,
        /** A path inside an allowed folder that cannot be resolved (missing, unreadable). */
        UNREADABLE,
        /** A path whose real path is no regular file in an allowed folder (a link out of it, a directory). */
        NOT_A_FILE
    }

    /** Makes the exception for a refused location; {@code path} is null for the refusals that resolve nothing. */
    interface Refuse {
        RuntimeException refuse(Refusal why, Path path, Exception cause);
    }

    /**
     * The one confinement of schema files: the real path of the regular file that {@code decoded}
     * names, resolved against {@code base}, when it lies in one of {@code allowed}. Locations with
     * a scheme are refused unless {@code fileUris} and a {@code file:} URI without host (or
     * {@code localhost}), query or fragment. A path outside every allowed folder is refused before
     * any access; then the real path (links followed) must still lie in an allowed folder's real
     * path. A folder that is not there allows nothing.
     */
    static Path confine(String decoded, Path base, List<Path> allowed, boolean fileUris, Refuse refuse) {
        Path p;
        if (SCHEME.matcher(decoded).matches()) {
            if (!fileUris || !decoded.regionMatches(true, 0, "file:", 0, 5)) {
                throw refuse.refuse(Refusal.NOT_LOCAL, null, null);
            }
            p = fileUri(decoded, refuse);
        } else {
            try {
                p = base.resolve(decoded).normalize();
            } catch (InvalidPathException e) {
                throw refuse.refuse(Refusal.INVALID, null, e);
            }
        }
        if (allowed.stream().noneMatch(p::startsWith)) {
            throw refuse.refuse(Refusal.OUTSIDE, p, null);
        }
        Path real;
        try {
            real = p.toRealPath();
        } catch (IOException | SecurityException e) {
            throw refuse.refuse(Refusal.UNREADABLE, p, e);
        }
        for (Path dir : allowed) {
            try {
                if (real.startsWith(dir.toRealPath()) && Files.isRegularFile(real)) {
                    return real;
                }
            } catch (IOException | SecurityException e) {
                // a folder that is not there allows nothing
            }
        }
        throw refuse.refuse(Refusal.NOT_A_FILE, p, null);
    }

    /** The path of a local {@code file:} URI; any other is refused as not local. */
    private static Path fileUri(String decoded, Refuse refuse) {
        URI u;
        try {
            u = new URI(decoded);
        } catch (URISyntaxException e) {
            throw refuse.refuse(Refusal.INVALID, null, e);
        }
        String host = u.getHost();
        String authority = u.getRawAuthority();
        if ((authority == null || authority.isEmpty() || "localhost".equals(host)) && u.getPath() != null
                && u.getPath().startsWith("/") && u.getQuery() == null && u.getFragment() == null) {
            try {
                return Paths.get(u.getPath()).normalize();
            } catch (InvalidPathException e) {
                throw refuse.refuse(Refusal.INVALID, null, e);
            }
        }
        throw refuse.refuse(Refusal.NOT_LOCAL, null, null);
    }

    /**
     * The file a document's schema location names, confined to the document's own folder and the
     * schema folder ({@link Replica#setSchemaFolder}; for a document given as a string, the only
     * place, and relative locations are taken from it). The file must be a regular file whose real
     * path lies in one of them. Whatever the reason, the refusal of a local path reads the same, so
     * that it does not tell which files exist elsewhere; a location outside both is refused without
     * any access.
     *
     * @param documentDir the folder of the document's file, or null for a string
     * @throws IllegalArgumentException for a location that is refused
     */
    static Path confined(String decoded, Path documentDir, String schemaFolder) {
        List<Path> allowed = new ArrayList<>();
        if (documentDir != null) {
            allowed.add(documentDir);
        }
        if (!schemaFolder.isEmpty()) {
            allowed.add(Paths.get(schemaFolder));
        }
        String clipped = XmlNames.clip(decoded);
        if (allowed.isEmpty()) {
            throw new IllegalArgumentException("the schema location '" + clipped + "' is refused: a document given as"
                    + " a string reads no schema file unless a schema folder is set (Replica.setSchemaFolder,"
                    + " VLXKDMReplica::SetSchemaFolder); nothing was read");
        }
        return confine(decoded, allowed.get(0), allowed, true, (why, path, cause) -> {
            switch (why) {
                case NOT_LOCAL:
                    return new IllegalArgumentException("the schema location '" + clipped + "' is not a local file;"
                            + " only local files are read (nothing was fetched)");
                case INVALID:
                    return new IllegalArgumentException("the schema location '" + clipped + "' is not a valid "
                            + (SCHEME.matcher(decoded).matches() ? "file URI" : "path") + ": " + cause.getMessage(),
                            cause);
                default:
                    return new IllegalArgumentException("the schema location '" + clipped + "' is refused: only a"
                            + " regular file in " + (allowed.size() == 1 ? "'" + allowed.get(0) + "'"
                            : "'" + allowed.get(0) + "' or '" + allowed.get(1) + "'") + " is read as a document's"
                            + " schema");
            }
        });
    }
}
