/*
 * Follows user objects from creation to release: their memory layout, type lists, reference
 * counts, handles and text form. A new object joins its type's live list with one reference, and
 * storing it in a variable or field adds another. Deleting marks it as gone and gives back the
 * first reference, but its memory returns to the free list only when the last holder lets go. The
 * active count therefore covers undeleted objects, while the unreleased count also includes
 * deleted ones that are still held.
 */
#include "GuestCalls.h"

#include "language/Objects.h"
#include "language/TrackedBlocks.h"

namespace trevok::testing {
namespace {

class Objects : public LanguageTest {
protected:
    // The descriptor's address is the identity of the type, so two calls with equal fields give
    // two different types.
    trObjectType* makeType(std::initializer_list<uint32_t> fieldTypes) {
        return reinterpret_cast<trObjectType*>(data.objectType(fieldTypes));
    }
    trObjectType* intType() { return makeType({tagWord("__trIntType")}); }

    uint32_t newObject(trObjectType* type) { return call("__trObjNew", {word(type)}); }
    trObject* obj(uint32_t address) { return guestPointer<trObject>(address); }
    // Gives direct access to a field word, past any reference counting. Object fields are
    // therefore set with `__trObjStore`; writing them here would leave the count too low.
    uint32_t& field(uint32_t object, int i) { return obj(object)->fieldWords()[i]; }
    std::string text(uint32_t object) { return takeText(call("__trObjToStr", {object})); }

    // The undeleted objects of a type, first to last, by their first field.
    std::vector<int32_t> values(trObjectType* type) {
        // Reads the first field as an integer, so the type must start with an integer field.
        // Deleted objects that are still linked do not appear, because the navigation entries skip
        // them.
        std::vector<int32_t> result;
        for (uint32_t o = call("__trObjFirst", {word(type)}); o; o = call("__trObjNext", {o}))
            result.push_back(static_cast<int32_t>(field(o, 0)));
        return result;
    }
    std::vector<uint32_t> makeNumbered(trObjectType* type, int count) {
        std::vector<uint32_t> objects;
        // Numbering starts at 1, so a field that was never written, which reads 0, cannot pass for
        // a numbered object.
        for (int i = 1; i <= count; ++i) {
            objects.push_back(newObject(type));
            field(objects.back(), 0) = static_cast<uint32_t>(i);
        }
        return objects;
    }
};

TEST_F(Objects, NewObjectHasTheExactHeaderAndZeroFields) {
    trObjectType* type =
        makeType({tagWord("__trIntType"), tagWord("__trStrType"), tagWord("__trFltType")});
    uint32_t o = newObject(type);
    trObject* header = obj(o);
    // The field words follow a 20-byte header directly.
    EXPECT_EQ(header->fields, o + 20);
    EXPECT_EQ(header->type, word(type));
    EXPECT_EQ(header->references, 1);
    // The list is circular through its head, so the only object points back to `live` and the head
    // points to it.
    EXPECT_EQ(header->next, word(&type->live));
    EXPECT_EQ(type->live.next, o);
    EXPECT_EQ(text(o), "[0,\"\",0.000000]");
    EXPECT_EQ(activeObjectCount(), 1u);
    EXPECT_EQ(unreleasedObjectCount(), 1u);
    // The 20-byte header and three 4-byte fields make 32 bytes.
    EXPECT_TRUE(GuestArena::instance().contains(header, 32));
}

TEST_F(Objects, TextFormShowsFieldsRootNullAndDepthLimit) {
    uint32_t* linkType = data.words(1);  // patched below to point at the type itself
    // The type refers to itself, and its address is known only once it exists, so the last two
    // field types start as 0. Field types begin at word 12, which puts fields 2 and 3 at words 14
    // and 15.
    trObjectType* node = makeType({tagWord("__trIntType"), tagWord("__trStrType"), 0, 0});
    reinterpret_cast<uint32_t*>(node)[14] = word(node);
    reinterpret_cast<uint32_t*>(node)[15] = word(linkType);
    *linkType = 99;  // a tag the text form does not know

    uint32_t self = newObject(node);
    field(self, 0) = word(int32_t{-7});
    field(self, 1) = str("hi");
    // The object now holds a reference to itself. The text form prints [ROOT] there instead of
    // descending without end.
    call("__trObjStore", {word(&field(self, 2)), self});
    EXPECT_EQ(text(self), "[-7,\"hi\",[ROOT],???]");
    EXPECT_EQ(text(0), "[NULL]");

    // A chain of nine: the ninth level prints as "....".
    std::vector<uint32_t> chain;
    for (int i = 0; i < 9; ++i) chain.push_back(newObject(node));
    for (int i = 0; i < 8; ++i) call("__trObjStore", {word(&field(chain[i], 2)), chain[i + 1]});
    std::string expected;
    // Eight levels open with their number and empty string, the ninth becomes the dots, and then
    // the eight levels close, each after its unknown last field.
    for (int i = 0; i < 8; ++i) expected += "[0,\"\",";
    expected += "....";
    for (int i = 0; i < 8; ++i) expected += ",???]";
    EXPECT_EQ(text(chain[0]), expected);

    // The object is still held by the field of `chain[7]`, but once deleted it prints like a null
    // reference.
    call("__trObjDelete", {chain[8]});
    EXPECT_NE(text(chain[7]).find("[NULL]"), std::string::npos);
}

TEST_F(Objects, DeletedObjectHeldByAVariableStaysListedButIsSkipped) {
    trObjectType* type = intType();
    auto objects = makeNumbered(type, 3);
    uint32_t* variable = data.words({0});
    // One reference comes from creation and one from the variable.
    call("__trObjStore", {word(variable), objects[1]});
    EXPECT_EQ(obj(objects[1])->references, 2);

    call("__trObjDelete", {objects[1]});
    EXPECT_EQ(call("__trObjCompare", {*variable, 0}), 0u);
    // Staying linked is what lets navigation start from a deleted object: its neighbours can still
    // be found from it.
    EXPECT_EQ(obj(objects[0])->next, objects[1]);  // still in the live list
    EXPECT_EQ(call("__trObjNext", {*variable}), objects[2]);
    EXPECT_EQ(call("__trObjPrev", {*variable}), objects[0]);
    EXPECT_EQ(values(type), (std::vector<int32_t>{1, 3}));
    // Three objects were made and one deleted, so two are active, but the variable keeps the third
    // from being released.
    EXPECT_EQ(activeObjectCount(), 2u);
    EXPECT_EQ(unreleasedObjectCount(), 3u);

    // Clearing the variable drops the last reference, and only now does the object leave the live
    // list.
    call("__trObjStore", {word(variable), 0});
    EXPECT_EQ(obj(objects[0])->next, objects[2]);
    EXPECT_EQ(type->free.previous, objects[1]);  // back at the end of the free list
    EXPECT_EQ(unreleasedObjectCount(), 2u);

    // Deleting the first and last leaves navigation ends on the middle one.
    call("__trObjDelete", {objects[0]});
    EXPECT_EQ(call("__trObjFirst", {word(type)}), objects[2]);
    EXPECT_EQ(call("__trObjLast", {word(type)}), objects[2]);
    call("__trObjDelete", {objects[2]});
    EXPECT_EQ(call("__trObjFirst", {word(type)}), 0u);
    EXPECT_EQ(call("__trObjLast", {word(type)}), 0u);
    EXPECT_EQ(unreleasedObjectCount(), 0u);
}

TEST_F(Objects, CompareTreatsDeletedObjectsAsNull) {
    trObjectType* type = intType();
    uint32_t* held = data.words({0, 0});
    uint32_t a = newObject(type), b = newObject(type);
    // The variables keep both objects from being released by the deletions, so the last comparison
    // still works on valid memory.
    call("__trObjStore", {word(&held[0]), a});
    call("__trObjStore", {word(&held[1]), b});
    EXPECT_EQ(call("__trObjCompare", {a, a}), 0u);
    EXPECT_EQ(call("__trObjCompare", {a, b}), 1u);
    EXPECT_EQ(call("__trObjCompare", {a, 0}), 1u);
    call("__trObjDelete", {a});
    call("__trObjDelete", {b});
    // The addresses differ, yet both count as null, so they compare equal.
    EXPECT_EQ(call("__trObjCompare", {a, b}), 0u);
}

TEST_F(Objects, DeletingTheCurrentObjectInsideEachContinuesWithTheNext) {
    trObjectType* type = intType();
    makeNumbered(type, 5);
    uint32_t* loop = data.words({0});
    std::vector<int32_t> visited;
    // The loop variable holds a reference to the current object. Deleting that object inside the
    // body therefore leaves it linked until `__trObjEachNext` has moved on.
    for (uint32_t more = call("__trObjEachFirst", {word(loop), word(type)}); more;
         more = call("__trObjEachNext", {word(loop)})) {
        int32_t value = static_cast<int32_t>(field(*loop, 0));
        visited.push_back(value);
        if (value % 2 == 0) call("__trObjDelete", {*loop});
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // The loop ends with a null variable, so it holds no reference to the last object.
    EXPECT_EQ(*loop, 0u);
    EXPECT_EQ(values(type), (std::vector<int32_t>{1, 3, 5}));
    EXPECT_EQ(activeObjectCount(), 3u);
    // Objects 2 and 4 were released as the variable moved past them, so the two counts agree.
    EXPECT_EQ(unreleasedObjectCount(), 3u);

    call("__trObjDeleteEach", {word(type)});
    EXPECT_EQ(values(type), std::vector<int32_t>{});
    EXPECT_EQ(activeObjectCount(), 0u);
    EXPECT_EQ(unreleasedObjectCount(), 0u);
    EXPECT_EQ(call("__trObjEachFirst", {word(loop), word(type)}), 0u);
}

TEST_F(Objects, DeleteEachSurvivesObjectsThatReleaseEachOther) {
    // Each object refers to the next one; deleting one drops the last
    // reference of an already deleted neighbour.
    trObjectType* type = makeType({tagWord("__trIntType"), 0});
    // Word 13 is the type of field 1, set to the type itself so that the objects can form a chain.
    reinterpret_cast<uint32_t*>(type)[13] = word(type);
    auto objects = makeNumbered(type, 4);
    for (int i = 0; i < 3; ++i) call("__trObjStore", {word(&field(objects[i], 1)), objects[i + 1]});
    call("__trObjDelete", {objects[1]});  // still held by objects[0]
    // Deleting the first object gives back the last reference to the second, which is next in the
    // list at that moment. A walk that relied on a next address read before the deletion would
    // land on a released object.
    call("__trObjDeleteEach", {word(type)});
    EXPECT_EQ(activeObjectCount(), 0u);
    EXPECT_EQ(unreleasedObjectCount(), 0u);
    EXPECT_EQ(type->live.next, word(&type->live));
}

TEST_F(Objects, HandlesAreStableNeverReusedAndTypeChecked) {
    trObjectType* type = intType();
    // Has the same fields but another address, so a lookup with this type must fail for the handle
    // of `a`.
    trObjectType* other = intType();
    uint32_t a = newObject(type), b = newObject(type);
    int32_t ha = static_cast<int32_t>(call("__trObjToHandle", {a}));
    EXPECT_EQ(ha, 1);
    EXPECT_EQ(static_cast<int32_t>(call("__trObjToHandle", {a})), ha);
    EXPECT_EQ(call("__trObjFromHandle", {word(ha), word(type)}), a);
    EXPECT_EQ(call("__trObjFromHandle", {word(ha), word(other)}), 0u);
    EXPECT_EQ(call("__trObjFromHandle", {word(int32_t{42}), word(type)}), 0u);
    EXPECT_EQ(call("__trObjToHandle", {0}), 0u);

    call("__trObjDelete", {a});
    EXPECT_EQ(call("__trObjFromHandle", {word(ha), word(type)}), 0u);
    EXPECT_EQ(call("__trObjToHandle", {a}), 0u);
    // Numbers are given out on the first request, not at creation. `b` gets 2 although `a` is
    // gone, so the 1 is not handed out again.
    EXPECT_EQ(static_cast<int32_t>(call("__trObjToHandle", {b})), 2);
    EXPECT_EQ(static_cast<int32_t>(call("__trObjToHandle", {newObject(type)})), 3);

    // A new run counts from 1 again.
    basicModule().close();
    basicModule().create();
    trObjectType* fresh = intType();
    EXPECT_EQ(static_cast<int32_t>(call("__trObjToHandle", {newObject(fresh)})), 1);
}

TEST_F(Objects, MovingWithinTheList) {
    trObjectType* type = intType();
    auto o = makeNumbered(type, 3);
    // Moving an object before itself must change nothing; unlinking it first would lose the
    // position to insert at.
    call("__trObjInsBefore", {o[0], o[0]});
    EXPECT_EQ(values(type), (std::vector<int32_t>{1, 2, 3}));
    // The first argument is the object that moves and the second is the place: 3 goes before 1,
    // giving 3, 1, 2.
    call("__trObjInsBefore", {o[2], o[0]});
    EXPECT_EQ(values(type), (std::vector<int32_t>{3, 1, 2}));
    call("__trObjInsAfter", {o[2], o[1]});
    EXPECT_EQ(values(type), (std::vector<int32_t>{1, 2, 3}));
    call("__trObjInsAfter", {o[0], o[2]});
    EXPECT_EQ(values(type), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(call("__trObjLast", {word(type)}), o[0]);
}

TEST_F(Objects, FiveHundredThirteenObjectsTakeASecondBlock) {
    trObjectType* type = intType();
    // Taken before the first object exists, so the first block is counted too. One block serves
    // 512 objects, and the next object needs another.
    size_t blocks = trackedBlockCount();
    makeNumbered(type, 512);
    EXPECT_EQ(trackedBlockCount(), blocks + 1);
    newObject(type);
    EXPECT_EQ(trackedBlockCount(), blocks + 2);
    EXPECT_EQ(values(type).size(), 513u);
}

TEST_F(Objects, DeletingReleasesStringObjectAndArrayFields) {
    uint32_t* stringVector = data.words({kVectorTag, 3, tagWord("__trStrType")});
    trObjectType* target = intType();
    trObjectType* type = makeType({tagWord("__trStrType"), word(target), word(stringVector)});
    uint32_t o = newObject(type);
    uint32_t t = newObject(target);
    // The fixed-size array comes with the new object. Its address is kept here because the field
    // belongs to an object that is deleted later.
    uint32_t storage = field(o, 2);
    ASSERT_NE(storage, 0u);
    field(o, 0) = str("field");
    call("__trObjStore", {word(&field(o, 1)), t});
    call("__trObjDelete", {t});  // held by the field only
    // Only two of the three elements are filled, so the release also meets a null one. With the
    // string field this makes three live strings.
    for (int i = 0; i < 2; ++i) guestPointer<uint32_t>(storage)[i] = str("element");
    EXPECT_EQ(liveStringCount(), 3u);
    size_t blocks = trackedBlockCount();

    call("__trObjDelete", {o});
    EXPECT_EQ(liveStringCount(), 0u);
    // Only the array storage is freed. The blocks that hold objects stay allocated for reuse.
    EXPECT_EQ(trackedBlockCount(), blocks - 1);
    // Releasing `o` also dropped the last reference to `t`, so neither object remains.
    EXPECT_EQ(unreleasedObjectCount(), 0u);
    EXPECT_EQ(activeObjectCount(), 0u);
}

TEST_F(Objects, NullObjectErrorAndNullArgumentsAreHarmless) {
    EXPECT_EQ(raised([] { call("__trNullObjEx"); }), "Object does not exist");
    // None of these calls may raise an error or follow the null address; the navigation entries
    // answer null with null.
    call("__trObjDelete", {0});
    call("__trObjRelease", {0});
    EXPECT_EQ(call("__trObjNext", {0}), 0u);
    EXPECT_EQ(call("__trObjPrev", {0}), 0u);
}

TEST_F(Objects, CloseRelinksTheHeadsOfUsedTypes) {
    trObjectType* type = intType();
    makeNumbered(type, 2);
    basicModule().close();
    // The descriptor outlives the run but the objects do not. Each head must link to itself again,
    // or the next run would follow addresses from the closed one.
    EXPECT_EQ(type->live.next, word(&type->live));
    EXPECT_EQ(type->free.previous, word(&type->free));
    basicModule().create();
    EXPECT_EQ(values(type), std::vector<int32_t>{});
    makeNumbered(type, 1);
    EXPECT_EQ(values(type), (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace trevok::testing
