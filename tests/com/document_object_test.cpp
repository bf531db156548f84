// The navigator as a complete ActiveX document object, as containers find it through
// QueryInterface: persistence in a stream, a storage and a property bag (initialised once,
// by whichever comes first), its picture as data, and a command target that carries out none
// of the standard commands. No window is needed for any of it.
#include <gtest/gtest.h>

#include <docobj.h>
#include <ocidl.h>
#include <ole2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "com/ptr.h"
#include "com/unknown.h"

namespace {

const CLSID kDocQuire = {
    0xbeca1338, 0x8af8, 0x4bf9, {0x82, 0x9d, 0xf7, 0xaf, 0x93, 0xa7, 0x62, 0x64}};

// Loads the add-in DLL from the test program's own folder and creates objects through its class
// factory, so no registration is needed. Each test gets its own load, and its objects must be gone
// before TearDown unloads the code they run.
class DocumentObject : public ::testing::Test {
  protected:
    void SetUp() override {
        // OleInitialize also enters a single-threaded apartment. S_FALSE, for a thread already
        // initialised, counts as success and still has to be paired with OleUninitialize.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        wchar_t self[MAX_PATH];
        std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"QuireAdd.dll";
        module = LoadLibraryW(path.c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        getClassObject = reinterpret_cast<decltype(getClassObject)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        ASSERT_NE(getClassObject, nullptr);
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
        OleUninitialize();
    }

    // Creates a new document object each time and returns its interface I, or null on failure. The
    // id comes from the type through __uuidof, so the two cannot disagree. To reach another
    // interface of the same object, use com::Query on the result instead of a second Create.
    template <class I>
    com::Ptr<I> Create() {
        com::Ptr<IClassFactory> factory;
        com::Ptr<I> object;
        if (SUCCEEDED(getClassObject(kDocQuire, IID_IClassFactory, factory.PutVoid())))
            factory->CreateInstance(nullptr, __uuidof(I), object.PutVoid());
        return object;
    }

    HMODULE module = nullptr;
    HRESULT(STDAPICALLTYPE* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
};

TEST_F(DocumentObject, AnswersEveryInterfaceADocumentContainerAsksFor) {
    auto object = Create<IUnknown>();
    ASSERT_TRUE(object);
    const std::pair<const char*, IID> interfaces[] = {
        {"IOleObject", IID_IOleObject},
        {"IDataObject", IID_IDataObject},
        {"IPersistStorage", IID_IPersistStorage},
        {"IPersistStreamInit", IID_IPersistStreamInit},
        {"IPersistPropertyBag", IID_IPersistPropertyBag},
        {"IPersist", IID_IPersist},
        {"IOleInPlaceObject", IID_IOleInPlaceObject},
        {"IOleInPlaceActiveObject", IID_IOleInPlaceActiveObject},
        {"IOleWindow", IID_IOleWindow},
        {"IOleDocument", IID_IOleDocument},
        {"IOleDocumentView", IID_IOleDocumentView},
        {"IOleCommandTarget", IID_IOleCommandTarget},
        {"IViewObject2", IID_IViewObject2},
    };
    for (const auto& [name, iid] : interfaces) {
        com::Ptr<IUnknown> part;
        EXPECT_EQ(object->QueryInterface(iid, part.PutVoid()), S_OK) << name;
        // One identity: every part gives back the object's own IUnknown.
        if (part) {
            // COM promises equal pointers only for IUnknown; pointers to other interfaces of one
            // object may differ. So the part is asked for IUnknown before the comparison.
            EXPECT_EQ(com::Query<IUnknown>(part).Get(), object.Get()) << name;
        }
    }
}

// A storage in memory, as a container makes one for an embedded object.
com::Ptr<IStorage> NewStorage() {
    // Returns null when either step fails. A null handle with TRUE makes the byte array allocate
    // its own global memory and free it on its last release, so the caller has only the storage to
    // keep.
    com::Ptr<ILockBytes> bytes;
    com::Ptr<IStorage> storage;
    if (SUCCEEDED(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put())))
        StgCreateDocfileOnILockBytes(
            bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, storage.Put());
    return storage;
}

TEST_F(DocumentObject, ItsStorageSavesAndLoadsAndFollowsTheSaveProtocol) {
    auto persist = Create<IPersistStorage>();
    ASSERT_TRUE(persist);
    com::Ptr<IStorage> first = NewStorage(), second = NewStorage();
    ASSERT_TRUE(first && second);
    // SaveCompleted ends a Save or a HandsOffStorage; on a new object neither has happened.
    EXPECT_EQ(persist->SaveCompleted(nullptr), E_UNEXPECTED) << "no save to complete";
    ASSERT_EQ(persist->InitNew(first.Get()), S_OK);
    // A storage object may be initialised only once in its life, even with the same storage.
    EXPECT_EQ(persist->InitNew(first.Get()), CO_E_ALREADYINITIALIZED);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // Save into the storage it holds, then into another one ("Save As"), which it then holds.
    ASSERT_EQ(persist->Save(nullptr, TRUE), S_OK);
    // Null means that the object keeps the storage it already holds, which is allowed here because
    // it has not let go of it.
    EXPECT_EQ(persist->SaveCompleted(nullptr), S_OK);
    // FALSE says that the target is not the storage the object was initialised with.
    ASSERT_EQ(persist->Save(second.Get(), FALSE), S_OK);
    EXPECT_EQ(persist->HandsOffStorage(), S_OK);
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_UNEXPECTED) << "it holds no storage now";
    // After HandsOffStorage the object holds nothing to go on with, so the null that was accepted
    // after the first save is refused. Passing the second storage ends that state.
    EXPECT_EQ(persist->SaveCompleted(nullptr), E_INVALIDARG) << "it needs one back";
    EXPECT_EQ(persist->SaveCompleted(second.Get()), S_OK);

    struct Case {
        const char* what;
        // The first row loads what the save above wrote, so saving and loading are checked against
        // each other; the other row gets a storage that is still empty.
        com::Ptr<IStorage> storage;
        HRESULT load;
    } cases[] = {
        {"its own save", second, S_OK},
        {"a storage without its stream", NewStorage(), STG_E_OLDFORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fresh = Create<IPersistStorage>();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->Load(c.storage.Get()), c.load);
        CLSID clsid{};
        // The class id does not depend on the contents, so it must be available even after a
        // failed Load.
        EXPECT_EQ(fresh->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, kDocQuire));
    }
}

// A property bag that counts what it is asked.
class Bag : public com::Object<IPropertyBag> {
  public:
    int reads = 0, writes = 0;
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR, VARIANT*, IErrorLog*) override {
        ++reads;
        // This is how a property bag reports a missing property. Load must take it as "use the
        // default" and still succeed.
        return E_INVALIDARG;  // nothing stored under any name
    }
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override {
        ++writes;
        return S_OK;
    }
};

TEST_F(DocumentObject, EachPersistenceInitialisesTheObjectOnceForAllOfThem) {
    com::Ptr<Bag> bag = com::Ptr<Bag>::Adopt(new Bag);
    {
        auto persist = Create<IPersistPropertyBag>();
        ASSERT_TRUE(persist);
        EXPECT_EQ(persist->Load(bag.Get(), nullptr), S_OK);
        EXPECT_EQ(persist->Save(bag.Get(), TRUE, TRUE), S_OK);
        EXPECT_EQ(bag->writes, 0) << "the document has no property of its own";
        // Load counts as initialisation, so InitNew must be refused afterwards through each of the
        // three interfaces. The stream and the bag answer E_UNEXPECTED, the storage its own
        // CO_E_ALREADYINITIALIZED.
        EXPECT_EQ(persist->InitNew(), E_UNEXPECTED);
        auto stream = com::Query<IPersistStreamInit>(persist);
        EXPECT_EQ(stream->InitNew(), E_UNEXPECTED) << "loaded from the bag is initialised";
        auto storage = com::Query<IPersistStorage>(persist);
        EXPECT_EQ(storage->InitNew(NewStorage().Get()), CO_E_ALREADYINITIALIZED);
    }
    // The same rule in the other direction, on a second object: initialised through the stream, it
    // refuses to load from a bag.
    auto persist = Create<IPersistStreamInit>();
    ASSERT_TRUE(persist);
    EXPECT_EQ(persist->InitNew(), S_OK);
    EXPECT_EQ(com::Query<IPersistPropertyBag>(persist)->Load(bag.Get(), nullptr), E_UNEXPECTED);
}

TEST_F(DocumentObject, ItsDataIsItsPictureAsEitherKindOfMetafile) {
    auto data = Create<IDataObject>();
    ASSERT_TRUE(data);
    com::Ptr<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.Put()), S_OK);
    FORMATETC listed[4]{};
    ULONG count = 0;
    // Asks for four formats to learn that there are exactly two: S_FALSE says that fewer were
    // delivered than requested, and count says how many.
    EXPECT_EQ(formats->Next(4, listed, &count), S_FALSE);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(listed[0].cfFormat, CF_ENHMETAFILE);
    EXPECT_EQ(listed[1].cfFormat, CF_METAFILEPICT);
    com::Ptr<IEnumFORMATETC> none;
    // The object gives out data but accepts none, so there is nothing to list for the set
    // direction.
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, none.Put()), E_NOTIMPL);

    // Both render, at the size the object reports as its extent.
    SIZEL extent{};
    // The extent is in hundredths of a millimetre, the unit of rclFrame and, in MM_ANISOTROPIC
    // mode, of xExt and yExt, so the sizes below compare without conversion.
    ASSERT_EQ(com::Query<IOleObject>(data)->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    for (const FORMATETC& format : {listed[0], listed[1]}) {
        SCOPED_TRACE(format.cfFormat);
        FORMATETC asked = format;
        EXPECT_EQ(data->QueryGetData(&asked), S_OK);
        STGMEDIUM medium{};
        ASSERT_EQ(data->GetData(&asked, &medium), S_OK);
        if (format.cfFormat == CF_ENHMETAFILE) {
            ASSERT_EQ(medium.tymed, static_cast<DWORD>(TYMED_ENHMF));
            ENHMETAHEADER header{};
            ASSERT_NE(GetEnhMetaFileHeader(medium.hEnhMetaFile, sizeof header, &header), 0u);
            // Even an empty enhanced metafile has a header and an end record, so a count above 2
            // means that at least one record lies between them.
            EXPECT_GT(header.nRecords, 2u) << "something was drawn";
            // The frame may be off by 2 units, 0.02 mm: an extent of 5000 accepts 4998 to 5002.
            // The older format carries the extent itself and must match exactly.
            EXPECT_NEAR(header.rclFrame.right - header.rclFrame.left, extent.cx, 2);
            EXPECT_NEAR(header.rclFrame.bottom - header.rclFrame.top, extent.cy, 2);
        } else {
            ASSERT_EQ(medium.tymed, static_cast<DWORD>(TYMED_MFPICT));
            // The medium holds a global memory handle, not a pointer, so it must be locked to read
            // the METAFILEPICT and unlocked again before the medium is released.
            auto* pict = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
            ASSERT_NE(pict, nullptr);
            EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
            EXPECT_EQ(pict->xExt, extent.cx);
            EXPECT_EQ(pict->yExt, extent.cy);
            // With a null buffer the call only returns the size of the metafile's bits, and 0
            // would mean failure.
            EXPECT_GT(GetMetaFileBitsEx(pict->hMF, 0, nullptr), 0u);
            GlobalUnlock(medium.hMetaFilePict);
        }
        // Frees the medium by its tymed; for TYMED_MFPICT that includes the metafile inside the
        // structure as well as the memory around it.
        ReleaseStgMedium(&medium);
    }

    // Each row asks for something the object does not offer and expects the code that names the
    // reason: the format, the aspect or the medium. QueryGetData and GetData must agree on it.
    struct Refused {
        const char* what;
        FORMATETC format;
        HRESULT result;
    } refused[] = {
        {"text", {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {"an icon", {CF_ENHMETAFILE, nullptr, DVASPECT_ICON, -1, TYMED_ENHMF}, DV_E_DVASPECT},
        {"another medium",
         {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
         DV_E_TYMED},
    };
    for (auto& r : refused) {
        STGMEDIUM medium{};
        EXPECT_EQ(data->QueryGetData(&r.format), r.result) << r.what;
        EXPECT_EQ(data->GetData(&r.format, &medium), r.result) << r.what;
    }
}

// An advise sink that counts data changes.
class Sink : public com::Object<IAdviseSink> {
  public:
    int changes = 0;
    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override { ++changes; }
    void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {}
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
    void STDMETHODCALLTYPE OnSave() override {}
    void STDMETHODCALLTYPE OnClose() override {}
};

TEST_F(DocumentObject, DataSinksHearWhenWhatItShowsChanges) {
    auto data = Create<IDataObject>();
    ASSERT_TRUE(data);
    com::Ptr<Sink> sink = com::Ptr<Sink>::Adopt(new Sink);
    FORMATETC format{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    DWORD cookie = 0;
    // ADVF_NODATA asks for the notice without the rendered picture. The cookie identifies this
    // connection and is needed to end it.
    ASSERT_EQ(data->DAdvise(&format, ADVF_NODATA, sink.Get(), &cookie), S_OK);
    // The buttons' enabled state is part of the picture.
    auto document = com::Query<IDispatch>(data);
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_BOOL;
    V_BOOL(&value) = VARIANT_TRUE;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &put, 1, 1};
    ASSERT_EQ(
        document->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
    // The count is read right after Invoke with no message loop in between, so the sink must be
    // called before the put returns. It also shows that advising alone sends no notice.
    EXPECT_EQ(sink->changes, 1);
    EXPECT_EQ(data->DUnadvise(cookie), S_OK);
    ASSERT_EQ(
        document->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(sink->changes, 1) << "no longer advised";
}

TEST_F(DocumentObject, TheCommandTargetLeavesTheStandardCommandsToTheContainer) {
    auto target = Create<IOleCommandTarget>();
    ASSERT_TRUE(target);
    // Both flag fields start non-zero, so the zeros expected below can only come from QueryStatus
    // writing them.
    OLECMD commands[] = {{OLECMDID_PRINT, OLECMDF_SUPPORTED}, {OLECMDID_REFRESH, 0xFF}};
    // A null group means the standard commands. The group is known, so the call succeeds and
    // reports each command as unsupported through its flags; an unknown group fails as a whole.
    EXPECT_EQ(target->QueryStatus(nullptr, 2, commands, nullptr), S_OK);
    EXPECT_EQ(commands[0].cmdf, 0u);
    EXPECT_EQ(commands[1].cmdf, 0u);
    EXPECT_EQ(target->Exec(nullptr, OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, nullptr),
              OLECMDERR_E_NOTSUPPORTED);
    const GUID other = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(target->QueryStatus(&other, 2, commands, nullptr), OLECMDERR_E_UNKNOWNGROUP);
    EXPECT_EQ(target->Exec(&other, 1, 0, nullptr, nullptr), OLECMDERR_E_UNKNOWNGROUP);
}

}  // namespace
