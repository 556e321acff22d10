package com.velmora.tessara.kdmreplica;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.locks.Lock;
import java.util.concurrent.locks.ReentrantReadWriteLock;
import java.util.function.Function;
import javax.xml.namespace.QName;

/**
 * A replica: a schema (the class definitions of its models, one model per class) and the data of
 * that schema. All objects of a replica are guarded by the replica's one read-write lock: readers
 * run in parallel, writers exclusively; any thread may call any member.
 *
 * <p>{@link #commit()} checks the whole replica and either refuses with one
 * {@link ReplicaCommitException} listing the violations, changing nothing, or forgets the deleted
 * instances and clears the created and modified flags.
 *
 * <p>Changes: {@link #addChangeListener} hears every change of the replica's data, made through
 * any path (the members of its objects, batches of {@link Columns}, commits, documents read into
 * it), one {@link ChangeEvent} per operation, on the changing thread after the change.
 *
 * <p>Process-wide settings: {@link #setFeature}, {@link #setLimit}, {@link #setSchemaLocation} and
 * {@link #setSchemaFolder}.
 *
 * <p>Files: a relative path given to a member is taken from the process's current directory at
 * the time of the call, so it follows a change of directory by native code. Only regular files are read: a directory, pipe
 * or device is refused unopened.
 */
public class Replica {
    /** Most violations listed by one refused commit; the count of the others is given. */
    public static final int MAX_LISTED_VIOLATIONS = 100;

    private static final Map<String, Boolean> FEATURE_DEFAULTS;
    private static final Map<String, Boolean> FEATURES = Collections.synchronizedMap(new LinkedHashMap<>());
    /** The process-wide schema location (read by the XML writer). */
    static volatile String processSchemaLocation = "";
    /** The folder schema locations may also be read from ({@link #setSchemaFolder}), or "". */
    static volatile String schemaFolder = "";
    private static final AtomicLong SERIALS = new AtomicLong();

    static {
        LinkedHashMap<String, Boolean> d = new LinkedHashMap<>();
        d.put("validate", Boolean.FALSE);
        d.put("indent", Boolean.TRUE);
        d.put("parallelFiles", Boolean.TRUE);
        FEATURE_DEFAULTS = Collections.unmodifiableMap(d);
        FEATURES.putAll(d);
    }

    /** The change listeners, and the events of the running write. */
    final Changes changes = new Changes(this);
    final ReentrantReadWriteLock rw = new DomainLock(() -> "replica '" + this.name + "'", changes);
    /** Creation order: an operation that reads two replicas takes their locks in this order ({@link Diff}). */
    final long serial = SERIALS.getAndIncrement();
    volatile String name;
    final ModelSet models;
    volatile String schemaLocation;
    /** The shape of the documents of the user's schema read last (set by {@link XsdMapping}), or null. */
    volatile DocumentShape documentShape;
    /** The document element of the last document read, the namespaces declared on it, and its instance; or null. */
    QName documentElement;
    Map<String, String> documentPrefixes;
    Instance documentRoot;
    /** The first schema edit since the last commit (or read, or rollback), described; null when none (write lock). */
    private String schemaEdit;
    /**
     * How many times live rows have left a model of this replica (removed, cut off, rolled back):
     * a reference checked live when it was written stays live while this count stays.
     */
    long departures;

    /**
     * An empty replica named {@code name} (any text but null). Its schema location is the
     * process-wide one in force now.
     */
    public Replica(String name) {
        if (name == null) {
            throw new IllegalArgumentException("Replica: name is null");
        }
        this.name = name;
        this.models = new ModelSet(this);
        this.schemaLocation = processSchemaLocation;
    }

    /** An empty replica with a generated name ("Replica" followed by a number). */
    public Replica() {
        this(Names.generate("Replica"));
    }

    /** The replica of a model set made with {@code new ModelSet()}. */
    Replica(String name, ModelSet set) {
        this.name = name;
        this.models = set;
        this.schemaLocation = processSchemaLocation;
    }

    // ---------------------------------------------------------------- process-wide settings

    /**
     * Sets a process-wide feature. Known features: "validate" (validate XML input against the
     * replica's schema; default off), "indent" (indent XML output; default on) and
     * "parallelFiles" (large XML files are read ahead, and read and written in two parts at once,
     * on threads of their own; default on; off, all file work stays on the calling thread).
     *
     * @throws IllegalArgumentException for an unknown name, listing the known ones
     */
    public static void setFeature(String feature, boolean value) {
        if (feature == null || !FEATURE_DEFAULTS.containsKey(feature)) {
            throw new IllegalArgumentException("Replica.setFeature: unknown feature "
                    + (feature == null ? "null" : "'" + feature + "'") + "; known features: "
                    + String.join(", ", FEATURE_DEFAULTS.keySet()));
        }
        FEATURES.put(feature, value);
    }

    /** The current value of a process-wide feature. @throws IllegalArgumentException for an unknown name */
    public static boolean getFeature(String feature) {
        Boolean v = feature == null ? null : FEATURES.get(feature);
        if (v == null) {
            throw new IllegalArgumentException("Replica.getFeature: unknown feature "
                    + (feature == null ? "null" : "'" + feature + "'") + "; known features: "
                    + String.join(", ", FEATURE_DEFAULTS.keySet()));
        }
        return v;
    }

    /**
     * Sets a process-wide limit on what reading a document may cost; each refusal names the limit.
     * Known limits and defaults: "maxDocumentSize" (bytes of an XML or XSD file, characters of a
     * string; 1 GiB), "maxElementDepth" (256), "maxNamespaceDeclarations" (on one element; 100),
     * "maxAttributeLength" (characters of one attribute value as written; 1 Mi), "maxTextLength"
     * (characters of one text between tags as written; 256 Mi), "maxInflatedSize" (bytes a
     * compressed binary replica may inflate to; 1 GiB) and "maxInflateRatio" (times its compressed
     * size, checked only past 64 MiB; 200). A limit applies to reads that start after it is set.
     *
     * @throws IllegalArgumentException for an unknown name (listing the known ones) or a value below 1
     */
    public static void setLimit(String limit, long value) {
        Limits.set(limit, value);
    }

    /** The current value of a process-wide limit. @throws IllegalArgumentException for an unknown name */
    public static long getLimit(String limit) {
        return Limits.get(limit);
    }

    /**
     * Sets the process-wide folder from which the schema location of a document may also be read:
     * a document given as a string reads its schema file only from there (relative locations are
     * taken from it), a document file from its own folder or there. Null or "" (the default): a
     * string document reads no schema file, a document file only from its own folder.
     *
     * @throws IllegalArgumentException when the folder does not exist or is not a folder, naming
     *         it; the folder in force stays
     */
    public static void setSchemaFolder(String folder) {
        if (Names.orEmpty(folder).isEmpty()) {
            schemaFolder = "";
            return;
        }
        Path path = XmlInput.callerPath(folder);
        if (!Files.isDirectory(path)) {
            throw new IllegalArgumentException("Replica.setSchemaFolder: '" + path + "' "
                    + (Files.exists(path) ? "is not a folder" : "does not exist"));
        }
        schemaFolder = path.toString();
    }

    /** The folder set by {@link #setSchemaFolder} (absolute), or "". */
    public static String getSchemaFolder() {
        return schemaFolder;
    }

    /** Sets the process-wide schema location written into XML output (null: none, stored as ""). */
    public static void setSchemaLocation(String location) {
        processSchemaLocation = Names.orEmpty(location);
    }

    /** The location this replica was read with, or the process-wide one in force when it was created. */
    public String getSchemaLocation() {
        return schemaLocation;
    }

    // ---------------------------------------------------------------- change listeners

    /**
     * Adds a listener of the replica's changes: instances created, values set or cleared,
     * identifiers set, instances removed (one event per operation: a batch gives one event with
     * its rows), commits, and documents populated into it. It runs on the thread that made the
     * change, after the change is complete and outside the replica's lock, after the listeners
     * added before it; see {@link ChangeListener} for what it may do. A listener added twice hears
     * each event twice.
     *
     * @throws IllegalArgumentException for null
     */
    public void addChangeListener(ChangeListener listener) {
        if (listener == null) {
            throw new IllegalArgumentException("replica '" + name + "': addChangeListener: listener is null");
        }
        changes.add(listener);
    }

    /**
     * Removes a listener (its first addition); nothing for one that was not added. A delivery
     * already running on another thread may still reach it.
     */
    public void removeChangeListener(ChangeListener listener) {
        ChangeListener gone = changes.remove(l -> l == listener);
        if (gone instanceof NativeChangeListener) {
            ((NativeChangeListener) gone).detach();
        }
    }

    // ---------------------------------------------------------------- name, schema, lookups

    public String getName() {
        return name;
    }

    /** @throws IllegalArgumentException for null */
    public void setName(String name) {
        if (name == null) {
            throw new IllegalArgumentException("replica '" + this.name + "': name is null");
        }
        Lock l = rw.writeLock();
        l.lock();
        try {
            this.name = name;
        } finally {
            l.unlock();
        }
    }

    /** The replica's own model set (live). */
    public ModelSet getModels() {
        return models;
    }

    /**
     * The live instance whose identifier is {@code id} (a String, or a byte[] by content), looked
     * up in each model's identifier index in model order (identifiers are unique within a model,
     * so the first model holding it wins); null when none has it.
     *
     * @throws IllegalArgumentException for null or another kind of identifier
     */
    public Instance findInstance(Object id) {
        Object key = Model.lookupKey(id, "replica '" + name + "'");
        Lock l = rw.readLock();
        l.lock();
        try {
            for (Model m : models.items) {
                int row = m.ids.find(key);
                if (row >= 0) {
                    return m.instances.items[row];
                }
            }
            return null;
        } finally {
            l.unlock();
        }
    }

    /**
     * As {@link #findInstance} for the text identifier whose UTF-8 bytes are {@code utf8} (native
     * callers pass it without a String).
     *
     * @throws IllegalArgumentException for null, or bytes that are not well-formed UTF-8 (naming
     *         the offset of the first bad byte)
     */
    public Instance findInstanceUtf8(byte[] utf8) {
        if (!Utf8Columns.isIdentifier(utf8)) {
            throw Utf8Columns.notIdentifier(utf8, "replica '" + name + "'");
        }
        Lock l = rw.readLock();
        l.lock();
        try {
            for (Model m : models.items) {
                int row = m.ids.findUtf8(utf8, 0, utf8.length);
                if (row >= 0) {
                    return m.instances.items[row];
                }
            }
            return null;
        } finally {
            l.unlock();
        }
    }

    /** The class of that name, or null. */
    public ClassDef getClassDef(String className) {
        if (className == null) {
            throw new IllegalArgumentException("replica '" + name + "': class name is null");
        }
        Lock l = rw.readLock();
        l.lock();
        try {
            Model m = models.byName.get(className);
            return m == null ? null : m.classDef;
        } finally {
            l.unlock();
        }
    }

    /**
     * An attribute definition by "Class.attribute" (inherited attributes included) or by a bare
     * name that exactly one class of the replica holds as its own; null when none matches.
     *
     * @throws IllegalArgumentException for null, or a bare name that several classes hold (naming them)
     */
    public AttributeDef getAttributeDef(String attributeName) {
        if (attributeName == null) {
            throw new IllegalArgumentException("replica '" + name + "': attribute name is null");
        }
        Lock l = rw.readLock();
        l.lock();
        try {
            int dot = attributeName.indexOf('.');
            if (dot >= 0) {
                Model m = models.byName.get(attributeName.substring(0, dot));
                if (m == null) {
                    return null;
                }
                int p = m.classDef.positionOf(attributeName.substring(dot + 1));
                return p < 0 ? null : m.classDef.layout[p];
            }
            AttributeDef found = null;
            List<String> holders = new ArrayList<>();
            for (Model m : models.items) {
                for (AttributeDef a : m.classDef.attributes.items) {
                    if (a.name.equals(attributeName)) {
                        found = a;
                        holders.add("'" + m.classDef.name + "'");
                    }
                }
            }
            if (holders.size() > 1) {
                throw new IllegalArgumentException("replica '" + name + "': attribute name '" + attributeName
                        + "' is ambiguous: classes " + String.join(", ", holders)
                        + " hold it; write 'Class." + attributeName + "'");
            }
            return found;
        } finally {
            l.unlock();
        }
    }

    /** Recomputes and installs every layout (caller holds the write lock). @throws IllegalArgumentException */
    void schemaChanged() {
        schemaChanged(null);
    }

    /**
     * As {@link #schemaChanged()}; {@code reparented}, when not null, is a class whose super class
     * changed: the change is refused, before any layout is installed, when a stored reference would
     * then no longer be of a target class of its attribute.
     *
     * @throws IllegalStateException for such a reference, naming it
     */
    void schemaChanged(ClassDef reparented) {
        Map<ClassDef, AttributeDef[]> layouts = Schema.compute(this);
        if (reparented != null) {
            for (Model m : models.items) {
                for (AttributeDef a : m.classDef.attributes.items) {
                    String[] targets = a.targetNames;
                    String bad = a.type != AttributeType.Relationship || targets.length == 0 ? null
                            : objection(a, layouts, v -> refusedTarget(targets, v));
                    if (bad != null) {
                        throw new IllegalStateException("class '" + reparented.name + "' cannot "
                                + (reparented.superName.isEmpty() ? "leave its super class"
                                        : "take the super class '" + reparented.superName + "'")
                                + ": through attribute '" + a.qualifiedName() + "', " + bad);
                    }
                }
            }
        }
        Schema.apply(this, layouts);
    }

    /**
     * The first stored value of {@code a} that {@code objection} objects to, as "instance X" and
     * the objection, or null: values of live instances, then of deleted ones that the next commit
     * forgets (caller holds a lock). With {@code layouts}, values that those layouts of their
     * class no longer hold are passed over.
     */
    String objection(AttributeDef a, Map<ClassDef, AttributeDef[]> layouts, Function<Object, String> objection) {
        for (Model m : models.items) {
            int p = Arrays.asList(m.alignedTo).indexOf(a);
            if (p < 0 || layouts != null && !Arrays.asList(layouts.get(m.classDef)).contains(a)) {
                continue;
            }
            int live = m.instances.count;
            for (int k = 0, n = live + (m.deleted == null ? 0 : m.deleted.size()); k < n; k++) {
                Instance x = k < live ? m.instances.items[k] : m.deleted.get(k - live);
                Object v = x.stored(p);
                String o = v == null ? null : objection.apply(v);
                if (o != null) {
                    return "instance " + x.describe() + " " + o;
                }
            }
        }
        return null;
    }

    /**
     * For a stored relationship value: the first target of this replica that {@code targets}
     * do not allow, described; or null (caller holds a lock).
     */
    String refusedTarget(String[] targets, Object stored) {
        for (Instance t : Values.targets(stored)) {
            Model tm = t.model;
            if (tm != null && tm.replica == this && !Values.isTarget(targets, tm.classDef, models)) {
                return "refers to " + t.describe() + ", of class '" + tm.classDef.name + "', not of a target class "
                        + Arrays.toString(targets);
            }
        }
        return null;
    }

    /** Instances (live or deleted) that hold a value of {@code a} (caller holds a lock). */
    int countValuesOf(AttributeDef a) {
        int n = 0;
        for (Model m : models.items) {
            AttributeDef[] layout = m.alignedTo;
            for (int p = 0; p < layout.length; p++) {
                if (layout[p] == a) {
                    for (int k = 0; k < m.instances.count; k++) {
                        n += m.instances.items[k].has(p) ? 1 : 0;
                    }
                    if (m.deleted != null) {
                        for (Instance x : m.deleted) {
                            n += x.has(p) ? 1 : 0;
                        }
                    }
                }
            }
        }
        return n;
    }

    boolean isLive(Instance x) {
        return x.model != null && x.model.replica == this && x.pos >= 0 && !x.deleted();
    }

    /**
     * Removes live instances and, transitively, the live instances they hold through Composition
     * relationships (caller holds the write lock). Created instances disappear; the others wait in
     * their model's deleted list for the next commit.
     */
    void removeInstances(List<Instance> roots) {
        Set<Instance> gone = Collections.newSetFromMap(new IdentityHashMap<>());
        ArrayDeque<Instance> queue = new ArrayDeque<>();
        List<Instance> removal = new ArrayList<>();
        for (Instance x : roots) {
            if (isLive(x) && gone.add(x)) {
                queue.add(x);
            }
        }
        while (!queue.isEmpty()) {
            Instance x = queue.poll();
            removal.add(x);
            AttributeDef[] layout = x.model.alignedTo;
            for (int p = 0; p < layout.length; p++) {
                AttributeDef def = layout[p];
                if (def.type == AttributeType.Relationship && def.aggregation == AggregationType.Composition) {
                    for (Instance t : Values.targets(x.stored(p))) {
                        if (isLive(t) && gone.add(t)) {
                            queue.add(t);
                        }
                    }
                }
            }
        }
        // In the order of removal (roots, then what they hold), never in identity-hash order: the
        // deleted lists, and so the documents written with states, come out the same in every run.
        Map<Model, Set<Instance>> byModel = new IdentityHashMap<>();
        Map<Model, List<Instance>> ordered = new LinkedHashMap<>();
        for (Instance x : removal) {
            byModel.computeIfAbsent(x.model, k -> Collections.newSetFromMap(new IdentityHashMap<>())).add(x);
            ordered.computeIfAbsent(x.model, k -> new ArrayList<>()).add(x);
        }
        for (Map.Entry<Model, List<Instance>> e : ordered.entrySet()) {
            Model m = e.getKey();
            m.baseline().rowsChange();
            e.getValue().forEach(x -> x.keep(Baseline.ALL));
            m.instances.compact(byModel.get(m));
            for (Instance x : e.getValue()) {
                boolean created = (x.state() & Instance.CREATED) != 0;
                x.state(Instance.DELETED);
                if (created) {
                    x.forget();
                } else {
                    if (m.deleted == null) {
                        m.deleted = new ArrayList<>();
                    }
                    m.deleted.add(x);
                }
            }
        }
        Changes.removed(this, removal);
    }

    // ---------------------------------------------------------------- commit

    /**
     * Checks the whole replica: mandatory attributes valuated, unique attributes unique within
     * their class (and its subclasses), no reference to a deleted instance, to one outside the
     * replica or to one not of a target class, no target name naming a class the replica does not
     * hold, no value longer than its attribute's length (a document or binary replica may have
     * loaded one), no live instance of an abstract class. On success forgets the deleted instances
     * and clears every created and modified flag.
     *
     * @throws ReplicaCommitException listing every violation (up to {@link #MAX_LISTED_VIOLATIONS});
     *         nothing is changed then
     */
    public void commit() {
        Lock l = rw.writeLock();
        l.lock();
        try {
            CommitChecks.check(this);
            for (Model m : models.items) {
                m.instances.committed();
                forget(m);
                m.trimRows();
                m.baseline = null;
            }
            schemaEdit = null;
            Changes.replicaChanged(this, ChangeEvent.Kind.COMMITTED);
        } finally {
            l.unlock();
        }
    }

    /**
     * Undoes every data change since the last commit (or since the replica was read, or last
     * rolled back): values, identifiers and states come back; instances removed since come back
     * as the same objects, with their values and at their positions; instances created or added
     * since leave the replica (they read as deleted and refuse every change). Afterwards
     * {@code getXml(withSchema, true)} writes what it wrote after that commit. All or nothing,
     * under the write lock; the time taken follows the rows changed, unless rows were created,
     * added or removed (then the models concerned are rebuilt).
     *
     * @throws IllegalStateException when the schema was edited since the last commit (a rollback
     *         does not undo schema edits), naming the first edit; nothing changes then
     */
    public void rollback() {
        Lock l = rw.writeLock();
        l.lock();
        try {
            if (schemaEdit != null) {
                throw new IllegalStateException("replica '" + name + "' cannot be rolled back: " + schemaEdit
                        + " since the last commit, and a rollback does not undo schema edits (commit them first)");
            }
            for (Model m : models.items) {
                if (m.baseline != null) {
                    m.baseline.restore();
                    m.baseline = null;
                }
            }
            Changes.replicaChanged(this, ChangeEvent.Kind.ROLLED_BACK);
        } finally {
            l.unlock();
        }
    }

    /**
     * The data changes since the last commit (or read, or rollback): what {@link #rollback()}
     * would undo. Values set back to what they were are no change.
     */
    public PendingChanges changes() {
        Lock l = rw.readLock();
        l.lock();
        try {
            PendingChanges c = new PendingChanges();
            for (Model m : models.items) {
                if (m.baseline != null) {
                    m.baseline.changes(c.created, c.modified, c.attributes, c.removed);
                }
            }
            return c;
        } finally {
            l.unlock();
        }
    }

    /**
     * {@link #changes()} as one array, for native callers: {@code Instance[]} created,
     * {@code Instance[]} modified, {@code Instance[]} removed, and {@code String[][]} the names of
     * the attributes changed of each modified instance.
     */
    public Object[] getChangeArrays() {
        return changes().arrays();
    }

    /**
     * The names of the attributes of a live instance of this replica whose values differ from
     * those of the last commit; empty when none does (an instance created since has none).
     *
     * @throws IllegalArgumentException for null or an instance that is not live in this replica
     */
    public String[] getChangedAttributes(Instance x) {
        if (x == null) {
            throw new IllegalArgumentException("replica '" + name + "': getChangedAttributes: instance is null");
        }
        Lock l = rw.readLock();
        l.lock();
        try {
            if (!isLive(x)) {
                throw new IllegalArgumentException("replica '" + name + "': getChangedAttributes: instance "
                        + x.describe() + " is not live in this replica");
            }
            Baseline b = x.model.baseline;
            return b == null ? new String[0] : b.changedAttributes(x);
        } finally {
            l.unlock();
        }
    }

    /** Whether the schema was edited since the last commit (the targets' classes may have changed). */
    boolean schemaEdited() {
        return schemaEdit != null;
    }

    /** Notes a schema edit (the first since the last commit is the one a refused rollback names; write lock). */
    void schemaEdited(String what) {
        if (schemaEdit == null) {
            schemaEdit = what;
        }
    }

    /** A replica just read from a document: what it holds is where a rollback goes back to. */
    void settled() {
        schemaEdit = null;
    }

    /** Forgets the deleted instances of a model (caller holds the write lock). */
    static void forget(Model m) {
        if (m.deleted != null) {
            for (Instance x : m.deleted) {
                x.forget();
            }
            m.deleted = null;
        }
    }

    // ---------------------------------------------------------------- documents

    /**
     * Adds the classes of a W3C XML Schema (each with an empty model): a schema in the replica's
     * own form (it declares the replica's namespace, as every schema {@link #getXsd()} writes
     * does), or a data-oriented schema as users write them, mapped as {@code docs/user-schemas.md}
     * describes; the replica then remembers the shape of that schema's documents. A schema given as
     * a string may not include or import other schemas.
     *
     * @throws XmlDocumentException for a construct that is not read, naming it and its line, or a
     *         class the replica already has; the replica is then unchanged
     * @throws IllegalArgumentException for null
     */
    public void insertSchemaString(String xsd) {
        insertSchema(XmlInput.Src.ofString("XSD", xsd, "insertSchemaString"));
    }

    /**
     * As {@link #insertSchemaString}, from a file; {@code xs:include} and {@code xs:import} may name
     * local files in the file's directory (or below it), nothing else.
     */
    public void insertSchemaFile(String path) {
        insertSchema(XmlInput.Src.ofFile("XSD", path, "insertSchemaFile"));
    }

    private void insertSchema(XmlInput.Src src) {
        if (XsdMapping.ownDialect(src)) {
            XsdReader.insert(this, src);
        } else {
            XsdMapping.insert(this, src);
        }
    }

    /** The shape of the documents of the user's schema last read into the replica, or null. */
    DocumentShape documentShape() {
        return documentShape;
    }

    /**
     * Adds the instances of a replica document to this replica, whose classes must include the
     * document's; an embedded schema and a schema location are not read. Instances are unchanged
     * unless the document carries states.
     *
     * @throws XmlDocumentException naming the line, column and offending name; the replica is
     *         then unchanged
     * @throws IllegalArgumentException for null
     */
    public void populatesFromXmlString(String xml) {
        XmlReader.populate(this, XmlInput.Src.ofString("XML", xml, "populatesFromXmlString"));
    }

    /** As {@link #populatesFromXmlString}, from a file. */
    public void populatesFromXmlFile(String path) {
        XmlReader.populate(this, XmlInput.Src.ofFile("XML", path, "populatesFromXmlFile"));
    }

    /**
     * A new replica from a document: the schema embedded in it, or else the local schema file its
     * {@code xsi:schemaLocation} names (relative paths from the current directory; URLs are
     * refused). The replica's schema location is the one the document names ("" if none).
     *
     * @throws XmlDocumentException naming the line, column and offending name, or saying that the
     *         document has no schema
     * @throws IllegalArgumentException for null
     */
    public static Replica readFromXmlString(String xml) {
        return XmlReader.read(XmlInput.Src.ofString("XML", xml, "readFromXmlString"));
    }

    /** As {@link #readFromXmlString}, from a file; a relative schema location is taken from the file's directory. */
    public static Replica readFromXmlFile(String path) {
        return XmlReader.read(XmlInput.Src.ofFile("XML", path, "readFromXmlFile"));
    }

    /**
     * The schema as a W3C XML Schema that validates this replica's documents; every class and
     * attribute property travels in its {@code xs:appinfo}, so {@link #insertSchemaString} on an
     * empty replica gives this schema again.
     *
     * @throws IllegalArgumentException for a class or attribute name that cannot be an XML name
     */
    public String getXsd() {
        return XsdWriter.write(this);
    }

    /**
     * The replica as an XML document: {@code withSchema} embeds the schema (so the document reads
     * back on its own), {@code withState} writes the created, modified and deleted states. The
     * process-wide schema location, when set, is written as {@code xsi:schemaLocation}. Every
     * value survives a read exactly; texts that XML cannot carry are escaped reversibly.
     *
     * @throws IllegalArgumentException for a relationship to an instance the document does not
     *         hold (deleted, without {@code withState}), or a name that cannot be an XML name
     */
    public String getXml(boolean withSchema, boolean withState) {
        return XmlWriter.write(this, withSchema, withState);
    }

    /** {@code getXml(withSchema, false)}. */
    public String getXml(boolean withSchema) {
        return getXml(withSchema, false);
    }

    /**
     * The binary form of a replica: schema, instances with identifiers, states and values, deleted
     * instances, name and schema location, with a version and a checksum; deflated when
     * {@code compressed}. Reading it back with {@link #getReplicaFromBinary} gives the same replica.
     *
     * @throws IllegalArgumentException for null, or a replica that holds a reference the form
     *         cannot carry (to an instance of a class no longer in the replica), naming it
     */
    public static byte[] getBinaryFromReplica(Replica replica, boolean compressed) {
        if (replica == null) {
            throw new IllegalArgumentException("Replica.getBinaryFromReplica: replica is null");
        }
        return BinaryCodec.write(replica, compressed);
    }

    /**
     * A new replica from bytes written by {@link #getBinaryFromReplica}; {@code compressed} must
     * match how they were written.
     *
     * @throws ReplicaBinaryException (an IllegalArgumentException) for bytes that are truncated,
     *         corrupted, hostile or read with the wrong flag, saying what and at which offset
     * @throws IllegalArgumentException for null
     */
    public static Replica getReplicaFromBinary(byte[] bytes, boolean compressed) {
        if (bytes == null) {
            throw new IllegalArgumentException("Replica.getReplicaFromBinary: bytes is null");
        }
        return BinaryCodec.read(bytes, compressed);
    }

    /**
     * Writes {@link #getXml(boolean, boolean)}'s document into a file, streamed: the document is
     * never whole in memory. It goes to a temporary file beside the file it replaces, which is
     * flushed to the disk and renamed onto it once complete (the folder is flushed after): a crash
     * leaves the old file or the new one, and a failed or stopped write leaves {@code path} as it
     * was. A symbolic link is written through (the file at the end of its chain is replaced, the
     * link stays); a path that leads to a directory, FIFO, device or socket is refused before
     * anything is written. A new file gets the mode 0666 less the umask; a replaced one keeps its
     * permissions, and its owner and group where the process may set them. Other hard links of a
     * replaced file keep its old content. Temporary files a killed writer left beside the file are
     * removed. A relative path is taken from the process's current directory.
     *
     * @throws IllegalArgumentException as {@code getXml} does, or naming the file and the cause
     *         when it cannot be written, or what it is when it is not a regular file
     * @throws Progress.Stopped when the thread's progress listener stopped it
     */
    public void writeXmlFile(String path, boolean withSchema, boolean withState) {
        XmlWriter.writeFile(this, OutputFiles.target(path, "writeXmlFile"), withSchema, withState);
    }

    /** Writes {@link #getXsd()}'s schema into a file, as {@link #writeXmlFile} writes. */
    public void writeXsdFile(String path) {
        XsdWriter.writeFile(this, OutputFiles.target(path, "writeXsdFile"));
    }

    /**
     * Writes {@link #getBinaryFromReplica}'s form into a file, as {@link #writeXmlFile} writes:
     * the payload is encoded (and deflated) into the file as it goes, the header last.
     */
    public void writeBinaryFile(String path, boolean compressed) {
        BinaryCodec.writeFile(this, OutputFiles.target(path, "writeBinaryFile"), compressed);
    }

    /**
     * A new replica from a file written by {@link #writeBinaryFile} (or bytes of
     * {@link #getBinaryFromReplica}), compressed or not as its header says.
     *
     * @throws ReplicaBinaryException for bytes that are truncated, corrupted or hostile
     * @throws IllegalArgumentException naming the file and the cause when it cannot be read
     */
    public static Replica readBinaryFile(String path) {
        return BinaryCodec.readFile(OutputFiles.target(path, "readBinaryFile"));
    }

    /** As {@link #getReplicaFromBinary} with the compression its header says. */
    public static Replica getReplicaFromBinary(byte[] bytes) {
        if (bytes == null) {
            throw new IllegalArgumentException("Replica.getReplicaFromBinary: bytes is null");
        }
        return BinaryCodec.read(bytes, null);
    }

    // ---------------------------------------------------------------- documents of a user's schema

    /**
     * A new replica from a document of a user's data-oriented XML Schema: the schema's classes
     * (see the mapping table in docs/), then each complex element an instance, elements of
     * complex type composed instances, repeated elements and lists multi-valued attributes, XML
     * attributes and simple content values, IDs identifiers and IDREFs references. The order and
     * occurrences of elements are checked against the schema; a missing attribute or element with
     * a default stays without a value. Read with the limits and refusals of {@link
     * #readFromXmlFile} (no DTD, no external entity), with progress and stop ({@link Progress}).
     * {@code xs:include} and {@code xs:import} may name local files beside the schema (or below).
     *
     * @throws XmlDocumentException naming the file, line, column and element (or the schema's
     *         construct) that is refused
     * @throws IllegalArgumentException for null, or naming a file that cannot be read
     */
    public static Replica readDocumentFile(String document, String xsd) {
        XmlInput.Src doc = XmlInput.Src.ofFile("document", document, "readDocumentFile");
        XmlInput.Src schema = XmlInput.Src.ofFile("XSD", xsd, "readDocumentFile");
        Replica r = new Replica(Names.generate("Replica"));
        DocumentReader.read(r, XsdMapping.read(r, schema.file), doc);
        return r;
    }

    /** As {@link #readDocumentFile}, from texts; the schema may not include or import others. */
    public static Replica readDocumentString(String document, String xsdText) {
        XmlInput.Src doc = XmlInput.Src.ofString("document", document, "readDocumentString");
        XmlInput.Src.ofString("XSD", xsdText, "readDocumentString");
        Replica r = new Replica(Names.generate("Replica"));
        DocumentReader.read(r, XsdMapping.readString(r, xsdText), doc);
        return r;
    }

    /**
     * The replica as a document of the user's schema it holds: the document element the last
     * read had (or the schema's only one), its instance the one that read made, or else the only
     * instance of its class that no other instance composes; then the elements in the schema's
     * order, each value in its type's lexical form (a date as a date, a decimal exactly, a
     * date-time in UTC without a zone), namespaces as the document read declared them.
     *
     * @throws IllegalArgumentException when the replica holds no user's schema, when the document
     *         element is not one instance, or for a value or reference the document cannot carry,
     *         naming it
     */
    public String getDocument() {
        return DocumentWriter.write(this, null);
    }

    /**
     * As {@link #getDocument()}, with the document element named by its local name: its instance
     * is the only instance of its class (or a subclass) that no other instance composes.
     */
    public String getDocument(String rootElement) {
        if (rootElement == null) {
            throw new IllegalArgumentException("Replica.getDocument: the document element's name is null");
        }
        return DocumentWriter.write(this, rootElement);
    }

    /** Writes {@link #getDocument()}'s document into a file, streamed, as {@link #writeXmlFile} writes. */
    public void writeDocumentFile(String path) {
        DocumentWriter.writeFile(this, OutputFiles.target(path, "writeDocumentFile"), null);
    }

    /** Writes {@link #getDocument(String)}'s document into a file, as {@link #writeXmlFile} writes. */
    public void writeDocumentFile(String path, String rootElement) {
        if (rootElement == null) {
            throw new IllegalArgumentException("Replica.writeDocumentFile: the document element's name is null");
        }
        DocumentWriter.writeFile(this, OutputFiles.target(path, "writeDocumentFile"), rootElement);
    }

    /** The version of the replica package ("0.1.0"); the native library refuses a package of another. */
    public static String getVersion() {
        return Version.get();
    }

    /** For example {@code Replica 'plant' (3 classes, 120 instances, 2 deleted)}. */
    @Override
    public String toString() {
        Lock l = rw.readLock();
        l.lock();
        try {
            int live = 0;
            int deleted = 0;
            for (Model m : models.items) {
                live += m.instances.count;
                deleted += m.deleted == null ? 0 : m.deleted.size();
            }
            return "Replica '" + name + "' (" + models.items.size() + " classes, " + live + " instances"
                    + (deleted > 0 ? ", " + deleted + " deleted" : "") + ")";
        } finally {
            l.unlock();
        }
    }
}
