package com.velmora.tessara.kdmreplica;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;
import java.util.HashMap;
import java.util.Objects;
import java.util.concurrent.locks.Lock;
import java.util.function.BooleanSupplier;
import java.util.function.Predicate;

/**
 * The differences between two replicas, a (the old) and b (the new), found one at a time.
 *
 * <p>Schema: classes by name (added: only in b; removed: only in a; changed: one difference per
 * property that differs, the super class name included), then each common class's own attributes by
 * name (added, removed, or changed: type, valuation and every property).
 *
 * <p>Data: the live instances of each class in a are matched with those of the same class in b by
 * identifier when they have one, else by their position in their model (an instance without
 * identifier matches the one at the same position in b when that one has none either). Each pair is
 * compared on the attributes both classes hold with the same type and valuation; the instances of a
 * class only in one replica are all "only in" that replica. Values compare as {@code select}
 * compares them: doubles as {@link Double#equals} does (by bits, every NaN equal to NaN, -0.0 not
 * equal to 0.0), lists element by element, references by the class and identifier of their target
 * (its position when it has none).
 *
 * <p>The walk runs under both replicas' read locks, taken in the order the replicas were made so that
 * two diffs of the same two replicas never wait for each other; nothing proportional to the replicas
 * is built: each difference goes to the consumer as it is found.
 */
public final class Diff {
    /** What differs; the native layer reads the ordinal, so new kinds go at the end. */
    public enum Kind {
        /** A class only in b. */
        CLASS_ADDED("class added"),
        /** A class only in a. */
        CLASS_REMOVED("class removed"),
        /** A property of a class in both. */
        CLASS_CHANGED("class changed"),
        /** An own attribute of a class only in b. */
        ATTRIBUTE_ADDED("attribute added"),
        /** An own attribute of a class only in a. */
        ATTRIBUTE_REMOVED("attribute removed"),
        /** The type, valuation or a property of an attribute in both. */
        ATTRIBUTE_CHANGED("attribute changed"),
        /** An instance that matches none in b. */
        ONLY_IN_A("instance only in a"),
        /** An instance that matches none in a. */
        ONLY_IN_B("instance only in b"),
        /** A value of two matched instances. */
        VALUE_DIFFERS("value differs");

        final String text;

        Kind(String text) {
            this.text = text;
        }
    }

    /** How two instances were matched (ordinal read by the native layer). */
    public enum Match {
        /** Not an instance difference. */
        NONE,
        /** By the instance's identifier. */
        IDENTIFIER,
        /** By its position in its model (it has no identifier). */
        POSITION
    }

    /** One difference. Texts absent for the kind are null. */
    public static final class Difference {
        private final Kind kind;
        private final String className;
        private final String attribute;
        private final String property;
        private final Match match;
        private final String identifier;
        private final int positionA;
        private final int positionB;
        private final String a;
        private final String b;

        Difference(Kind kind, String className, String attribute, String property, Match match, String identifier,
                int positionA, int positionB, String a, String b) {
            this.kind = kind;
            this.className = className;
            this.attribute = attribute;
            this.property = property;
            this.match = match;
            this.identifier = identifier;
            this.positionA = positionA;
            this.positionB = positionB;
            this.a = a;
            this.b = b;
        }

        /** What differs. */
        public Kind getKind() {
            return kind;
        }

        /** The class. */
        public String getClassName() {
            return className;
        }

        /** The attribute, for attribute and value differences; else null. */
        public String getAttribute() {
            return attribute;
        }

        /** The property that differs ("uuid", "type", "multi-valued"), for a changed class or attribute. */
        public String getProperty() {
            return property;
        }

        /** How the instance was matched, or {@link Match#NONE}. */
        public Match getMatch() {
            return match;
        }

        /** The instance's identifier (a binary one in base64), or null. */
        public String getIdentifier() {
            return identifier;
        }

        /** The instance's position in its model in a, or -1. */
        public int getPositionA() {
            return positionA;
        }

        /** The instance's position in its model in b, or -1. */
        public int getPositionB() {
            return positionB;
        }

        /** The value in a as text (a property's value for a changed class or attribute), or null for none. */
        public String getA() {
            return a;
        }

        /** The value in b as text, or null for none. */
        public String getB() {
            return b;
        }

        /** One readable line: "value differs: Part.qty id=p1: 1 -> 2". */
        @Override
        public String toString() {
            StringBuilder s = new StringBuilder(kind.text).append(": ").append(className);
            if (attribute != null) {
                s.append('.').append(attribute);
            }
            if (identifier != null) {
                s.append(" id=").append(identifier);
            } else if (match != Match.NONE || positionA >= 0 || positionB >= 0) {
                s.append(" #").append(positionA >= 0 ? positionA : positionB);
            }
            if (property != null) {
                s.append(' ').append(property);
            }
            if (kind == Kind.VALUE_DIFFERS || property != null) {
                s.append(": ").append(a == null ? "(no value)" : a).append(" -> ").append(b == null ? "(no value)" : b);
            }
            return s.toString();
        }
    }

    /** Thrown inside the walk when the consumer asks to stop; never leaves this class. */
    private static final class Stop extends RuntimeException {
        private static final long serialVersionUID = 1L;

        Stop() {
            super(null, null, false, false);
        }
    }

    private final Predicate<Difference> out;

    private Diff(Predicate<Difference> out) {
        this.out = out;
    }

    /**
     * Hands each difference between {@code a} and {@code b} to {@code out}, under both replicas'
     * read locks, until {@code out} answers false.
     *
     * @return false when {@code out} stopped the walk
     * @throws IllegalArgumentException for a null argument
     */
    public static boolean compare(Replica a, Replica b, Predicate<Difference> out) {
        return compare(a, b, out, () -> true);
    }

    private static boolean compare(Replica a, Replica b, Predicate<Difference> out, BooleanSupplier atEnd) {
        if (a == null || b == null || out == null) {
            throw new IllegalArgumentException("Diff.compare: " + (a == null ? "replica a" : b == null ? "replica b"
                    : "the consumer") + " is null");
        }
        boolean aFirst = a.serial <= b.serial;
        Lock first = Locks.read(aFirst ? a : b);
        try {
            Lock second = a == b ? null : Locks.read(aFirst ? b : a);
            try {
                new Diff(out).replicas(a, b);
                return atEnd.getAsBoolean();
            } catch (Stop stop) {
                return false;
            } finally {
                if (second != null) {
                    second.unlock();
                }
            }
        } finally {
            first.unlock();
        }
    }

    private void emit(Difference d) {
        if (!out.test(d)) {
            throw new Stop();
        }
    }

    private void replicas(Replica a, Replica b) {
        for (Model ma : a.models.items) {
            Model mb = b.models.byName.get(ma.classDef.name);
            if (mb == null) {
                emit(new Difference(Kind.CLASS_REMOVED, ma.classDef.name, null, null, Match.NONE, null, -1, -1, null,
                        null));
            } else {
                classes(ma.classDef, mb.classDef);
            }
        }
        for (Model mb : b.models.items) {
            if (!a.models.byName.containsKey(mb.classDef.name)) {
                emit(new Difference(Kind.CLASS_ADDED, mb.classDef.name, null, null, Match.NONE, null, -1, -1, null,
                        null));
            }
        }
        for (Model ma : a.models.items) {
            Model mb = b.models.byName.get(ma.classDef.name);
            if (mb == null) {
                for (int i = 0; i < ma.instances.count; i++) {
                    emit(only(Kind.ONLY_IN_A, ma.instances.items[i], i, -1));
                }
            } else {
                instances(ma, mb);
            }
        }
        for (Model mb : b.models.items) {
            if (!a.models.byName.containsKey(mb.classDef.name)) {
                for (int j = 0; j < mb.instances.count; j++) {
                    emit(only(Kind.ONLY_IN_B, mb.instances.items[j], -1, j));
                }
            }
        }
    }

    // ---------------------------------------------------------------- schema

    private void classes(ClassDef ca, ClassDef cb) {
        property(Kind.CLASS_CHANGED, ca.name, null, SchemaProperties.SUPER, ca, cb);
        for (SchemaProperties.Property<ClassDef, ?> p : SchemaProperties.CLASS) {
            property(Kind.CLASS_CHANGED, ca.name, null, p, ca, cb);
        }
        HashMap<String, AttributeDef> own = new HashMap<>();
        for (AttributeDef y : cb.attributes.items) {
            own.put(y.name, y);
        }
        for (AttributeDef x : ca.attributes.items) {
            AttributeDef y = own.remove(x.name);
            if (y == null) {
                emit(new Difference(Kind.ATTRIBUTE_REMOVED, ca.name, x.name, null, Match.NONE, null, -1, -1, null, null));
                continue;
            }
            if (x.type != y.type) {
                emit(new Difference(Kind.ATTRIBUTE_CHANGED, ca.name, x.name, "type", Match.NONE, null, -1, -1,
                        x.type.name(), y.type.name()));
            }
            property(Kind.ATTRIBUTE_CHANGED, ca.name, x.name, SchemaProperties.MULTI, x, y);
            for (SchemaProperties.Property<AttributeDef, ?> p : SchemaProperties.ATTRIBUTE) {
                property(Kind.ATTRIBUTE_CHANGED, ca.name, x.name, p, x, y);
            }
        }
        for (AttributeDef y : cb.attributes.items) {
            if (own.containsKey(y.name)) {
                emit(new Difference(Kind.ATTRIBUTE_ADDED, ca.name, y.name, null, Match.NONE, null, -1, -1, null, null));
            }
        }
    }

    private <T> void property(Kind kind, String className, String attribute, SchemaProperties.Property<T, ?> p, T x,
            T y) {
        Object vx = p.get.apply(x);
        Object vy = p.get.apply(y);
        if (!Objects.deepEquals(vx, vy)) {
            emit(new Difference(kind, className, attribute, p.noun, Match.NONE, null, -1, -1, propertyText(vx),
                    propertyText(vy)));
        }
    }

    private static String propertyText(Object v) {
        if (v instanceof String[]) {
            return String.join(" ", (String[]) v);
        }
        return v instanceof Enum ? ((Enum<?>) v).name() : String.valueOf(v);
    }

    // ---------------------------------------------------------------- data

    private void instances(Model ma, Model mb) {
        AttributeDef[] la = ma.alignedTo;
        AttributeDef[] lb = mb.alignedTo;
        HashMap<String, Integer> inB = new HashMap<>();
        for (int q = 0; q < lb.length; q++) {
            inB.put(lb[q].name, q);
        }
        // the attribute positions compared: [p in a, q in b] for the same name, type and valuation
        int[] pa = new int[la.length];
        int[] pb = new int[la.length];
        int n = 0;
        for (int p = 0; p < la.length; p++) {
            Integer q = inB.get(la[p].name);
            if (q != null && lb[q].type == la[p].type && lb[q].multi == la[p].multi) {
                pa[n] = p;
                pb[n++] = q;
            }
        }
        int matched = 0;
        for (int i = 0; i < ma.instances.count; i++) {
            Instance x = ma.instances.items[i];
            boolean identified = ma.ids.has(i);
            int j = identified ? mb.ids.findOf(ma.ids, i, i) : byPosition(mb, i);
            if (j < 0) {
                emit(only(Kind.ONLY_IN_A, x, i, -1));
                continue;
            }
            matched++;
            Instance y = mb.instances.items[j];
            for (int k = 0; k < n; k++) {
                if (!sameValue(x, pa[k], y, pb[k])) {
                    AttributeDef def = la[pa[k]];
                    emit(new Difference(Kind.VALUE_DIFFERS, ma.classDef.name, def.name, null,
                            identified ? Match.IDENTIFIER : Match.POSITION, idText(x.currentId()), i, j,
                            text(def, x.stored(pa[k])), text(def, y.stored(pb[k]))));
                }
            }
        }
        // matching is one to one (identifiers are unique, positions too): when every instance of b
        // found its match, none is only in b
        for (int j = 0; matched < mb.instances.count && j < mb.instances.count; j++) {
            boolean unmatched = mb.ids.has(j) ? ma.ids.findOf(mb.ids, j, j) < 0 : byPosition(ma, j) < 0;
            if (unmatched) {
                emit(only(Kind.ONLY_IN_B, mb.instances.items[j], -1, j));
            }
        }
    }

    /** Whether the values at layout positions p of x and q of y are equal, straight from the columns where they are. */
    private static boolean sameValue(Instance x, int p, Instance y, int q) {
        if (x.values() == null && y.values() == null && x.model.alignedTo[p].type != AttributeType.Relationship) {
            Column cx = x.model.columns[p];
            Column cy = y.model.columns[q];
            if (cx == null || cy == null) {
                return (cx == null || !cx.has(x.pos)) && (cy == null || !cy.has(y.pos));
            }
            return cx.sameAs(x.pos, cy, y.pos);
        }
        return same(x.stored(p), y.stored(q));
    }

    /** Position {@code i} in model {@code m} when an instance without identifier is there, else -1. */
    private static int byPosition(Model m, int i) {
        return i < m.instances.count && !m.ids.has(i) ? i : -1;
    }

    private static Difference only(Kind kind, Instance x, int positionA, int positionB) {
        Object id = x.currentId();
        return new Difference(kind, x.model.classDef.name, null, null, id != null ? Match.IDENTIFIER : Match.POSITION,
                idText(id), positionA, positionB, null, null);
    }

    private static String idText(Object id) {
        return id == null ? null : id instanceof byte[] ? ValueTexts.formatBinary((byte[]) id) : (String) id;
    }

    /** Whether two stored values are equal; references by their targets' class and identifier or position. */
    static boolean same(Object va, Object vb) {
        if (va == null || vb == null) {
            return va == vb;
        }
        if (va instanceof Instance || vb instanceof Instance) {
            return va instanceof Instance && vb instanceof Instance && sameTarget((Instance) va, (Instance) vb);
        }
        if (va instanceof Instance[] && vb instanceof Instance[]) {
            Instance[] xa = (Instance[]) va;
            Instance[] xb = (Instance[]) vb;
            if (xa.length != xb.length) {
                return false;
            }
            for (int i = 0; i < xa.length; i++) {
                if (!sameTarget(xa[i], xb[i])) {
                    return false;
                }
            }
            return true;
        }
        // arrays by content (doubles by bits as Arrays.equals does), other values by equals
        return Objects.deepEquals(va, vb);
    }

    private static boolean sameTarget(Instance x, Instance y) {
        if (!x.model.classDef.name.equals(y.model.classDef.name)) {
            return false;
        }
        Object ix = x.currentId();
        Object iy = y.currentId();
        if (ix != null || iy != null) {
            return ix != null && iy != null && Values.idKey(ix).equals(Values.idKey(iy));
        }
        return x.pos == y.pos;
    }

    /** A stored value as the XML writes it; a list as its elements in brackets, texts quoted. */
    static String text(AttributeDef def, Object v) {
        if (v == null) {
            return null;
        }
        StringBuilder s = new StringBuilder();
        Object[] list = def.multi ? elements(v) : null;
        if (list == null) {
            element(s, def, v);
            return s.toString();
        }
        s.append('[');
        for (int i = 0; i < list.length; i++) {
            s.append(i == 0 ? "" : ", ");
            if (list[i] instanceof String) {
                Values.quote(s, (String) list[i]);
            } else {
                element(s, def, list[i]);
            }
        }
        return s.append(']').toString();
    }

    /** The elements of a stored list, or null for a form not known here. */
    private static Object[] elements(Object v) {
        if (v instanceof Object[]) {
            return (Object[]) v;
        }
        if (v instanceof int[]) {
            return Arrays.stream((int[]) v).boxed().toArray();
        }
        if (v instanceof double[]) {
            return Arrays.stream((double[]) v).boxed().toArray();
        }
        if (v instanceof long[]) {
            return Arrays.stream((long[]) v).boxed().toArray();
        }
        if (v instanceof boolean[]) {
            boolean[] b = (boolean[]) v;
            Object[] out = new Object[b.length];
            for (int i = 0; i < b.length; i++) {
                out[i] = b[i];
            }
            return out;
        }
        return null;
    }

    private static void element(StringBuilder s, AttributeDef def, Object e) {
        switch (def.type) {
            case Integer:
            case Long:
            case Boolean:
            case String:
                s.append(e);
                break;
            case Double:
                s.append(ValueTexts.formatDouble((Double) e));
                break;
            case Date:
                s.append(ValueTexts.formatDate((Long) e));
                break;
            case Binary:
                s.append(ValueTexts.formatBinary((byte[]) e));
                break;
            case Relationship:
                s.append(((Instance) e).describe());
                break;
            case Decimal: // as the XML writes it, scale kept (1.10 and 1.1 differ: their texts do)
                s.append(DecimalTexts.format((java.math.BigDecimal) e));
                break;
            default: // a type this walk does not know: its value's own text
                s.append(e instanceof byte[] ? ValueTexts.formatBinary((byte[]) e) : String.valueOf(e));
        }
    }

    // ---------------------------------------------------------------- native delivery

    /** Differences per chunk, and bytes after which a chunk goes early. */
    private static final int CHUNK_COUNT = 1024;
    private static final int CHUNK_BYTES = 1 << 16;
    /** How a lock refuses the native consumer a call into a compared replica. */
    private static final String BUSY = "in a diff and cannot be used from the function that takes its differences";

    /**
     * For the native layer: the differences in chunks to {@link #callNative}, which decodes each
     * record (kind, match as a byte each; positions a and b as 4-byte big-endian ints; class,
     * attribute, property, identifier, a, b as a 4-byte length, -1 for null, and UTF-8 bytes). The
     * native function runs as a handler ({@link Progress#asHandler}): a call from it into either
     * replica fails at once instead of waiting for the locks this walk holds.
     *
     * @return false when the native side stopped the walk
     */
    public static boolean compareNative(Replica a, Replica b, long context) {
        ByteArrayOutputStream chunk = new ByteArrayOutputStream(CHUNK_BYTES + 4096);
        int[] count = {0};
        Predicate<Difference> put = d -> {
            put(chunk, d);
            return ++count[0] < CHUNK_COUNT && chunk.size() < CHUNK_BYTES || flush(context, chunk, count);
        };
        return compare(a, b, put, () -> count[0] == 0 || flush(context, chunk, count));
    }

    private static boolean flush(long context, ByteArrayOutputStream chunk, int[] count) {
        byte[] bytes = chunk.toByteArray();
        chunk.reset();
        count[0] = 0;
        return Progress.asHandler(BUSY, () -> callNative(context, bytes));
    }

    private static void put(ByteArrayOutputStream o, Difference d) {
        o.write(d.kind.ordinal());
        o.write(d.match.ordinal());
        putInt(o, d.positionA);
        putInt(o, d.positionB);
        for (String s : new String[] {d.className, d.attribute, d.property, d.identifier, d.a, d.b}) {
            if (s == null) {
                putInt(o, -1);
            } else {
                byte[] u = s.getBytes(StandardCharsets.UTF_8);
                putInt(o, u.length);
                o.write(u, 0, u.length);
            }
        }
    }

    private static void putInt(ByteArrayOutputStream o, int v) {
        o.write(v >>> 24);
        o.write(v >>> 16);
        o.write(v >>> 8);
        o.write(v);
    }

    /** Hands a chunk to the native consumer of {@code context}; false asks to stop. Registered by the native bridge. */
    private static native boolean callNative(long context, byte[] chunk);
}
