package com.velmora.tessara.kdmreplica;

import static com.velmora.tessara.kdmreplica.Fx.*;
import static org.junit.jupiter.api.Assertions.*;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;

/** Rollback to the last commit, and the list of changes since it. */
class RollbackTest {
    private static Instance at(Replica r, int k) {
        return r.getModels().getItem("Part").getInstances().getItem(k);
    }

    private static final Object[][] CHANGES = {
        {"a value, twice", (Consumer<Replica>) r -> {
            at(r, 0).setValue("name", "changed");
            at(r, 0).setValue("name", "again");
        }},
        {"a value cleared", (Consumer<Replica>) r -> at(r, 1).clearValue("n")},
        {"a list", (Consumer<Replica>) r -> at(r, 2).setValue("tags", new String[] {"x"})},
        {"a reference to a new instance", (Consumer<Replica>) r -> at(r, 3).setValue("refs",
                new Instance[] {r.getModels().getItem("Part").createInstance()})},
        {"identifiers swapped", (Consumer<Replica>) r -> {
            at(r, 0).setID(null);
            at(r, 1).setID("p1");
            at(r, 0).setID(new byte[] {2});
        }},
        {"creations", (Consumer<Replica>) r -> inst(r.getModels().getItem("Part"), "name", "new").setID("p9")},
        {"a removal of a referenced instance", (Consumer<Replica>) r -> r.getModels().getItem("Part").getInstances().remove(3)},
        {"a removal by composition, after a change", (Consumer<Replica>) r -> {
            at(r, 0).setValue("n", 99);
            r.getModels().getItem("Part").getInstances().remove(0);
        }},
        {"a batch", (Consumer<Replica>) r -> {
            Model part = r.getModels().getItem("Part");
            Instance[] xs = {at(r, 2), at(r, 0)};
            at(r, 2).setValue("n", 6);
            Columns.set(xs, new String[] {"n"}, new Object[] {new int[] {7, 8}}, null);
            Columns.create(part, 2, new String[] {"n"}, new Object[] {new int[] {5, 6}}, null);
        }},
        {"a document added", (Consumer<Replica>) r -> r.populatesFromXmlString(
                "<replica xmlns='urn:corvexa:replica:1'><Part id='q1'><name>q</name></Part></replica>")},
        {"everything at once", (Consumer<Replica>) r -> {
            Instance made = r.getModels().getItem("Part").createInstance();
            at(r, 1).setValue("refs", new Instance[] {made});
            at(r, 2).setID("p2");
            r.getModels().getItem("Part").getInstances().remove(at(r, 0));
            r.getModels().getItem("Part").getInstances().remove(made);
            at(r, 0).setValue("name", "left");
        }},
    };

    @Test
    void everyKindOfChangeIsUndoneAndTheDocumentIsAsCommitted() {
        for (Object[] row : CHANGES) {
            String what = (String) row[0];
            Replica r = replica();
            String before = r.getXml(true, true);
            List<Instance> rows = new ArrayList<>(r.getModels().getItem("Part").getInstances().snapshot());
            @SuppressWarnings("unchecked")
            Consumer<Replica> change = (Consumer<Replica>) row[1];
            change.accept(r);
            assertNotEquals(before, r.getXml(true, true), what + ": the change shows");
            r.rollback();
            assertEquals(before, r.getXml(true, true), what);
            assertEquals(rows, r.getModels().getItem("Part").getInstances().snapshot(), what + ": the same objects");
            assertEquals("PendingChanges (0 created, 0 modified, 0 removed)", r.changes().toString(), what);
            r.commit(); // the restored replica is consistent
        }
    }

    /** Committed parts p1..p4 (p1 holds a Sub by composition, p3 refers to p4 and p1) and a Sub. */
    private static Replica replica() {
        Replica r = Fx.replica("rb", "Part: name String, n Integer, tags String*, refs Relationship*,"
                + " sub Relationship; Sub: w Double");
        r.getAttributeDef("Part.sub").setAggregationType(AggregationType.Composition);
        Model part = r.getModels().getItem("Part");
        Instance[] p = new Instance[4];
        for (int i = 0; i < 4; i++) {
            p[i] = inst(part, "name", "p" + (i + 1), "n", i, "tags", new String[] {"t" + i, "u"});
            p[i].setID(i == 1 ? (Object) new byte[] {2} : "p" + (i + 1));
        }
        p[2].setValue("refs", new Instance[] {p[3], p[0]});
        p[0].setValue("sub", inst(r.getModels().getItem("Sub"), "w", 0.5));
        r.commit();
        return r;
    }

    @Test
    void aReplicaReadWithStatesGoesBackToWhatWasRead() {
        Replica r = Replica.readFromXmlString(richWithData().getXml(true, true));
        String read = r.getXml(true, true);
        Model bolt = r.getModels().getItem("Bolt");
        Instance created = bolt.getInstances().getItem(0); // created in the document
        created.setValue("thread", 9);
        bolt.getInstances().remove(1);
        Instance made = bolt.createInstance();
        List<ChangeEvent.Kind> heard = new ArrayList<>();
        r.addChangeListener(e -> heard.add(e.getKind()));
        r.rollback();
        assertEquals(List.of(ChangeEvent.Kind.ROLLED_BACK), heard);
        assertEquals(read, r.getXml(true, true));
        assertSame(created, bolt.getInstances().getItem(0));
        throwsWith(IllegalStateException.class, () -> made.setValue("thread", 1), "deleted", "cannot be changed");
        assertTrue(made.isDeleted());
    }

    @Test
    void changesListEachKindWithTheAttributesThatDiffer() {
        Replica r = replica();
        Model part = r.getModels().getItem("Part");
        at(r, 0).setValue("name", "other");
        at(r, 0).setValue("n", 0); // as committed
        at(r, 1).setValue("n", 1); // as committed: no change
        at(r, 2).setID("p7");
        Instance gone = at(r, 3);
        part.getInstances().remove(gone);
        Instance made = part.createInstance();
        PendingChanges c = r.changes();
        assertArrayEquals(new Instance[] {made}, c.getCreated());
        assertArrayEquals(new Instance[] {at(r, 0), at(r, 2)}, c.getModified());
        assertArrayEquals(new String[] {"name"}, c.getAttributes(0));
        assertArrayEquals(new String[0], c.getAttributes(1), "only the identifier");
        assertArrayEquals(new Instance[] {gone}, c.getRemoved());
        assertArrayEquals(new String[] {"name"}, r.getChangedAttributes(at(r, 0)));
        assertArrayEquals(new String[0], r.getChangedAttributes(made));
        Object[] arrays = r.getChangeArrays();
        assertArrayEquals(new String[][] {{"name"}, {}}, (String[][]) arrays[3]);
        refusals(new Object[][] {
            {IllegalArgumentException.class, (org.junit.jupiter.api.function.Executable) () -> r.getChangedAttributes(gone),
                "getChangedAttributes", "not live"},
            {IndexOutOfBoundsException.class, (org.junit.jupiter.api.function.Executable) () -> c.getAttributes(2), "2"},
        });
        r.rollback();
        assertEquals("PendingChanges (0 created, 0 modified, 0 removed)", r.changes().toString());
    }

    @Test
    void aSchemaEditSinceTheCommitIsNamedAndNothingIsUndone() {
        Object[][] edits = {
            {(Consumer<Replica>) r -> addAttr(r.getModels().getItem("Sub"), "y", AttributeType.Integer, false),
                "class 'Sub' got attribute 'y'"},
            {(Consumer<Replica>) r -> r.getClassDef("Sub").setClassName("Sub2"), "class 'Sub2' was renamed"},
            {(Consumer<Replica>) r -> r.getAttributeDef("Part.n").setQKAComment("c"),
                "attribute 'Part.n' changed its comment"},
            {(Consumer<Replica>) r -> r.insertSchemaString(Fx.replica("o", "Other: a Integer").getXsd()), "class 'Other' was added"},
            {(Consumer<Replica>) r -> {
                at(r, 0).setValue("sub", null);
                r.getModels().remove("Sub");
            }, "class 'Sub' was removed"},
        };
        for (Object[] e : edits) {
            Replica r = replica();
            at(r, 0).setValue("name", "kept");
            @SuppressWarnings("unchecked")
            Consumer<Replica> edit = (Consumer<Replica>) e[0];
            edit.accept(r);
            String now = r.getXml(true, true);
            throwsWith(IllegalStateException.class, r::rollback, "replica 'rb' cannot be rolled back", (String) e[1],
                    "since the last commit");
            assertEquals(now, r.getXml(true, true), (String) e[1]);
        }
        Replica r = replica();
        r.getAttributeDef("Part.n").setQKAComment("c"); // committed with the data: rollbacks work again
        r.commit();
        at(r, 0).setValue("name", "x");
        r.rollback();
        assertEquals("p1", at(r, 0).getValue("name"));
    }
}
